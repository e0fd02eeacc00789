// SPDX-License-Identifier: GPL-3.0-or-later
// Where tervane-run writes: stdout for the pairs and the boxes, stderr for failures and the
// reasons, in the order a log that takes both should read.
#pragma once

#include <cstdio>
#include <string>

struct RunnerOutput {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Stdout is written in large blocks, unless a person watches it (line by line).
    bool lineByLine = false;
    // Output that cannot be written (a pipe whose reader has gone) is given up and never stops
    // the run.
    bool lost = false;
    bool quiet = false;    // only failures and the outcome
    bool progress = false; // the progress of long copies in a file or a pipe too, for logs
    // A failure goes to stdout in its place among the pairs, and to stderr for whoever watches
    // that, unless both are one file (a terminal, a log of both), where it would stand twice.
    bool errApart = true;

    void line(const std::string& text);
    // The start of a line on a terminal, which the next line() ends.
    void begin(const std::string& text);
    // On a terminal, the line `lead  figures` drawn over the one begun, cut to the terminal's
    // width so that it never wraps, until settle() puts the begun one back.
    void draw(const std::string& lead, const std::string& figures);
    void settle();
    // A line on stderr, after what stdout has been given.
    void error(const std::string& text);
    // A line on stdout and stderr.
    void failure(const std::string& text);
    // What stdout has been given, written out.
    void flush();

private:
    void written();

    std::string begun_; // what the terminal's last line holds, unless something is drawn over it
    bool drawn_ = false;
};

RunnerOutput& Output();
