// The program: the POSIX machine is set up, then the pager runs on it until
// it ends through one of the machine's exits.
#include "machine/posix/machine.h"
#include "machine/program.h"

int main(int argc, char** argv)
{
    machine_start();
    pager_main(argc, argv);
}
