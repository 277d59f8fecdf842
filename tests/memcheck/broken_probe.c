/* A program with one memory error of each kind the memcheck stage fails on:
 * that stage runs it first, and a valgrind that does not report all three
 * (as one under a broken emulator may not) stops the stage before its
 * clean runs could be believed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    (void)argv;
    char *buffer = malloc(8);
    if (buffer == NULL)
        return 2;
    /* An invalid write: one byte past the block. The index comes from argc
     * so that the compiler cannot see the overflow and drop the store. */
    memset(buffer, 'x', 8);
    buffer[7 + argc] = 0;
    /* A jump that depends on a value never written. */
    int *unset = malloc(sizeof *unset);
    if (unset == NULL)
        return 2;
    if (*unset == 42)
        puts("42");
    free(unset);
    /* A block definitely lost. */
    buffer = NULL;
    return 0;
}
