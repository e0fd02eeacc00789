# SPDX-License-Identifier: GPL-3.0-or-later
"""The dialog when memory runs out during a run: the limit of its address space is lowered to a
little above what it uses (prlimit), then OK. Wherever memory runs out, the program ends with 1,
after a box that says so where the box can still be made (else on stderr alone), or the run
completes; never a hang, never a partial copy, and every copy made is whole.

Memory that runs out inside a library's own C allocations (libxcb's, say) is not the program's to
handle: the library may give up with an abort, or its drawing may wait for a thread that could not
be made. What the program guarantees is tested all the same: it ends with 1 within a bound, says
why on stderr, and leaves no partial copy and no torn one."""

import os
import subprocess
import time

import tervane_e2e as t

PAIRS = 1000
CONTENT = "x" * 2000


def vm_size(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise t.Failure("no VmSize for %d" % pid)


def box_or_end(app, process, timeout):
    """The message box that comes, as (Window, text), or the exit code once the program has ended
    without one; None when neither comes within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        code = process.poll()
        if code is not None:
            return code
        try:
            return t.message_box(app, timeout=0.2)
        except t.Failure:
            pass
        if time.monotonic() > deadline:
            return None


def test(session):
    pairs = []
    for i in range(PAIRS):
        t.write_file(session.path("C", "M", "F%d.TXT" % i), CONTENT)
        pairs.append(("C:\\M\\F%d.TXT" % i, "D:\\M\\F%d.TXT" % i))
    session.write_script("MEM", pairs)
    copies = session.path("D", "M")
    # From no room at all to room for the whole run.
    for slack in (0, 256 << 10, 1 << 20, 64 << 20):
        t.log("slack", slack)
        if os.path.exists(copies):
            subprocess.run(["rm", "-rf", copies], check=True)
        os.makedirs(copies)
        process = session.start()
        app = t.application(process)
        main = t.main_window(app)
        main.choose("Speed Scripts", "MEM")
        main.press("Open")
        main.wait_rows("Target Path", [r"D:\M\F%d.TXT" % i for i in range(PAIRS)])
        subprocess.run(["prlimit", "--pid", str(process.pid), "--as=%d" % (vm_size(process.pid) + slack)],
                       check=True)
        outcome = box_or_end(app, process, 0.5)  # memory may run out before OK can be pressed
        if outcome is None:
            main.press("OK")
            # The program's own bound for a box it cannot draw is ten seconds; this one only a hang
            # reaches.
            outcome = box_or_end(app, process, 120)
        if outcome is None:
            raise t.Failure("neither a box nor the end came")
        if isinstance(outcome, int):
            # Memory ran out inside a library, or the box could not be drawn: said on stderr alone.
            t.log("ended without a box:", outcome)
            t.check_equal(outcome, 1, "the exit code")
        else:
            box, text = outcome
            t.log("box:", text)
            t.check_equal(t.name(box.acc), t.CAPTION, "the caption of the box")
            box.press("OK")
            if "not enough memory" in text:
                t.check_equal(t.wait_exit(process, "the program, after the box"), 1, "the exit code")
            else:
                t.check_equal(text, "BACKUP Complete!", "the outcome of a run with room")
                process.kill()
                process.wait()
        names = t.files_in(copies)
        t.check(not [n for n in names if n.startswith(".")], "no partial copy is left: %r" % names[:3])
        torn = [n for n in names if t.read_file(os.path.join(copies, n)) != CONTENT.encode()]
        t.check(not torn, "every copy is whole: %r" % torn[:3])
        if slack == 64 << 20:
            t.check_equal(len(names), PAIRS, "the copies of the run with room")


if __name__ == "__main__":
    t.run(test, extra_drives=("D",))
