/*
 * launcher: runs a command with the default handling of SIGINT and SIGQUIT.
 *
 * A process started from a parent that ignores the interrupt and quit signals inherits
 * that disposition across exec. The launcher resets both to their default actions and then
 * replaces itself with the command named by its first argument, so that the command can be
 * interrupted as usual. Usage: launcher COMMAND [ARGUMENT...]
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);

  if (argc <= 1)
    exit(1);

  execvp(argv[1], argv + 1);

  /* execvp returns only when the command could not be executed. */
  fprintf(stderr, "%s: Command not found\n", argv[1]);
  exit(127);
}
