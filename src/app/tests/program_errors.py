"""The standard error of the programs a test starts: each goes to an unnamed temporary file (a
long-running program never blocks on it, as it would on a pipe nobody reads) and is printed when
the test fails, so that the program's own diagnostics are not lost."""
import os
import sys
import tempfile

_files = []


def stderr_file(command):
    """A file to hand to subprocess as the command's stderr; shown, numbered, if the test fails."""
    file = tempfile.TemporaryFile()
    _files.append((f"launch {len(_files) + 1}: {' '.join(command)}", file))
    return file


def _text(file):
    # pread leaves the offset alone, which a program still running shares.
    size = os.fstat(file.fileno()).st_size
    return os.pread(file.fileno(), size, 0).decode("utf-8", errors="replace")


def last_text():
    """The standard error of the latest launch so far."""
    return _text(_files[-1][1])


def text_of_all():
    """What the programs started so far wrote to their standard error."""
    return "\n".join(_text(file) for _, file in _files)


def print_all():
    for label, file in _files:
        text = _text(file)
        size = len(text.encode("utf-8", errors="replace"))
        print(f"--- standard error of {label} ({size} bytes) ---", flush=True)
        sys.stdout.write(text if text.endswith("\n") or not text else text + "\n")
        print(f"--- end of {label} ---", flush=True)


def run(main, *arguments):
    """Runs the test's main; on any failure prints every program's standard error, then the failure."""
    try:
        main(*arguments)
    except BaseException:
        print_all()
        raise
