#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Test support of user32: what a terminal emulator that is not ours shows for a box's output.

pyte (Debian's python3-pyte) reads the bytes a program wrote to its terminal, and the screen
they leave is printed in the form of VirtualTerminal::Capture() (vt_testing.h): the lines that
scrolled away, then the rows of the screen, blanks at the ends of lines and empty lines at the
end left out, then "underlined: " with each underlined run when anything is underlined.

    vt_testing_pyte.py COLUMNS ROWS PART...

Each PART is either a file whose bytes are fed to the terminal, or "resize=COLUMNS": the
terminal takes that width there, keeping its rows.
"""
import sys

import pyte


def row_text(row, width):
    """The cells of one row: (text, underlined) for each column of `width`."""
    return [(row[x].data, row[x].underscore) for x in range(width)]


def capture(screen):
    rows = [row_text(line, max(line.keys(), default=-1) + 1) for line in screen.history.top]
    rows += [row_text(screen.buffer[y], screen.columns) for y in range(screen.lines)]
    lines, runs = [], []
    for cells in rows:
        run = ""
        for text, underlined in cells:
            if underlined:
                run += text
            elif run:
                runs.append(run)
                run = ""
        if run:
            runs.append(run)
        lines.append("".join(text for text, _ in cells).rstrip(" "))
    while lines and not lines[-1]:
        lines.pop()
    out = "".join(line + "\n" for line in lines)
    if runs:
        out += "underlined: " + " ".join(runs) + "\n"
    return out


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    columns, rows = int(argv[1]), int(argv[2])
    screen = pyte.HistoryScreen(columns, rows, history=10000)
    stream = pyte.ByteStream(screen)
    for part in argv[3:]:
        if part.startswith("resize="):
            screen.resize(rows, int(part[len("resize="):]))
        else:
            with open(part, "rb") as f:
                stream.feed(f.read())
    sys.stdout.buffer.write(capture(screen).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
