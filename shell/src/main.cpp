/*
 * Hands the process arguments to Shell::run and returns its exit status.
 */
#include "shell.h"

int main(int argc, char **argv)
{
    return quorvel::Shell::run(argc, argv);
}
