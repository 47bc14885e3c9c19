#!/usr/bin/env python3
"""Runs a command and writes how many bytes it read to a file.

    read_bytes.py OUT COMMAND [ARG...]

The count is rchar of /proc/PID/io (every byte that read() and its relatives
returned to the process, page cache or not), taken once the command has
exited and before it is reaped, so nothing of its run is missed. The
command's standard output and error go where this script's go; the exit
status is the command's.
"""
import os
import sys


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out, command = sys.argv[1], sys.argv[2:]
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    # WNOWAIT leaves the child a zombie whose counters can still be read.
    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
    rchar = ""
    with open(f"/proc/{pid}/io") as io:
        for line in io:
            if line.startswith("rchar:"):
                rchar = line.split()[1]
    _, status = os.waitpid(pid, 0)
    with open(out, "w") as f:
        f.write(rchar + "\n")
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
