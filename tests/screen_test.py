#!/usr/bin/python3
"""The program on a terminal emulator (pyte) rather than compared as bytes.
A hostile reply, of C1 controls that clear the screen and retitle the window
when its bytes reach the terminal raw: the screen must hold the escaped
reply, the rest of the transcript must still be there and the title must not
change. Ctrl-C typed while the reply is awaited. Under C.UTF-8 the emulator
decodes UTF-8; under C it is an 8-bit terminal that obeys C1 controls.

Usage: screen_test.py COMMAND...   (the program, after its launcher if any)
"""
import os
import pty
import select
import socket
import sys
import termios
import time

import pyte

REPLY = b"A\x9b2JB\x9d0;PWNED\x9cC"
SHOWN = "Korrapin: Message Received: A\\x9B2JB\\x9D0;PWNED\\x9CC"


def run(command, locale, reply):
    """Runs one exchange answered with the reply, or interrupted with Ctrl-C
    in the receive when the reply is None; returns the screen before the
    reply came, the screen at the end and the exit status."""
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind(("127.0.0.1", 0))
    peer.settimeout(20)
    port = peer.getsockname()[1]
    environment = dict(os.environ, LC_ALL=locale, WINEDEBUG="-all")
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvpe(command[0], command + ["-i", "127.0.0.1", "-p", str(port)], environment)
    windows = command[-1].endswith(".exe")
    screen = pyte.Screen(100, 60)
    stream = pyte.ByteStream(screen)
    stream.use_utf8 = locale.endswith("UTF-8")

    def read_until(piece, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if piece and piece in "\n".join(screen.display):
                return True
            ready, _, _ = select.select([terminal], [], [], 0.1)
            if ready:
                try:
                    data = os.read(terminal, 4096)
                except OSError:
                    data = b""
                if not data:
                    return piece is None
                stream.feed(data)
        return False

    def answer(key, then):
        # Wine's console reads the terminal in raw mode, set at its first
        # read: a key typed before that would arrive as a line feed, not Enter.
        deadline = time.monotonic() + 20
        while windows and termios.tcgetattr(terminal)[3] & termios.ICANON and time.monotonic() < deadline:
            read_until("", 0.05)
        os.write(terminal, key)
        assert read_until(then), f"{key!r} had no effect:\n" + "\n".join(screen.display)

    assert read_until("(Y or N)"), "no prompt:\n" + "\n".join(screen.display)
    answer(b"y\r", "Message Sent")
    _, sender = peer.recvfrom(100)
    before = (screen.title, list(screen.display))
    if reply is None:
        answer(b"\x03", "STOPPING")
    else:
        peer.sendto(reply, sender)
        assert read_until("another test message"), "no second prompt:\n" + "\n".join(screen.display)
        answer(b"n\r", "STOPPING")
    read_until(None)
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return before, (screen.title, list(screen.display)), os.waitstatus_to_exitcode(status)


def hostile_reply(command, locale):
    (title_before, lines_before), (title, lines), status = run(command, locale, REPLY)
    text = [line.rstrip() for line in lines]
    problems = []
    if title != title_before:
        problems.append(f"the title changed from {title_before!r} to {title!r}")
    if SHOWN not in text:
        problems.append("the escaped reply is not on the screen")
    # The last line may have been half written when the reply was sent.
    kept = [line.rstrip() for line in lines_before if line.strip()][:-1]
    if [line for line in text if line][: len(kept)] != kept:
        problems.append("the transcript before the reply was not kept")
    if "STOPPING - Korrapin" not in text or status != 0:
        problems.append(f"the run did not stop normally (status {status})")
    return text, problems


def interrupted_receive(command, locale):
    """Ctrl-C while the reply is awaited fails the receive as an interrupted
    blocking call (under Wine, the console's Ctrl-C event)."""
    _, (_, lines), status = run(command, locale, None)
    text = [line.rstrip() for line in lines]
    error = 10004
    problems = []
    if f"Korrapin: Recv Error {error}. Program Aborting" not in text:
        problems.append(f"no Recv Error {error}")
    if [line for line in text if line][-1:] != ["STOPPING - Korrapin"] or status != 1:
        problems.append(f"the run did not stop with its banner and status 1 (status {status})")
    return text, problems


ACCENTED = "caf\u00e9 \u0085".encode()


def code_page(command, locale):
    """On Windows the console's output code page chooses the rules: under
    65001 (set with chcp before the program starts) a printable UTF-8
    sequence is let through while a UTF-8 C1 control is still escaped; under
    any other code page every byte from 0x80 up is escaped. Wine's console
    then draws the bytes let through in its own way, so only the escapes are
    compared."""
    problems = []
    exe = command[-1]
    for chcp, escaped, kept in (([], "caf\\xC3\\xA9 \\xC2\\x85", None),
                                (["cmd", "/c", "chcp", "65001", ">nul", "&"], "\\xC2\\x85", "\\xC3\\xA9")):
        _, (_, lines), status = run(command[:-1] + chcp + [exe], locale, ACCENTED)
        text = [line.rstrip() for line in lines]
        shown = [line for line in text if line.startswith("Korrapin: Message Received: ")]
        if not shown or escaped not in shown[0] or (kept is not None and kept in shown[0]) or status != 0:
            problems.append(f"{'65001' if chcp else 'the default code page'}: {shown} (status {status})")
    return text, problems


# One code point of each class that a UTF-8 terminal must not show as it is
# (bidirectional control, zero width, byte-order mark, soft hyphen, tag, line
# separator, noncharacter, private use, unassigned, variation selector,
# Hangul filler), and characters that it shows (letters of several scripts,
# a combining mark, an emoji, CJK, the ideographic space).
HIDDEN = "\u202e\u200b\ufeff\u00ad\U000e0041\u2028\uffff\ue000\u0378\ufe0f\u3164"
VISIBLE = "\u03b1\u05d0\u0628e\u0301\U0001f600\u4e2d\u3000"
UNICODE_REPLY = ("[" + HIDDEN + "][" + VISIBLE + "]").encode()


def unicode_table(command, locale):
    """Under code page 65001 the program shows the same bytes as on Linux
    under UTF-8: every hidden character escaped byte by byte, and nothing
    escaped among the visible ones."""
    exe = command[-1]
    chcp = ["cmd", "/c", "chcp", "65001", ">nul", "&"]
    _, (_, lines), status = run(command[:-1] + chcp + [exe], locale, UNICODE_REPLY)
    text = [line.rstrip() for line in lines]
    # The escapes may wrap at the console's width, which pads the line.
    screen = "".join(lines)
    at = screen.find("Message Received: [")
    hidden, _, rest = screen[at + 19:].partition("][")
    hidden = hidden.replace(" ", "")
    visible = rest.partition("]")[0]
    expected = "".join("".join(f"\\x{byte:02X}" for byte in c.encode()) for c in HIDDEN)
    problems = []
    if at < 0 or hidden != expected:
        problems.append(f"hidden characters shown as {hidden!r}, not {expected!r}")
    if "\\" in visible:
        problems.append(f"visible characters escaped: {visible!r}")
    if status != 0:
        problems.append(f"status {status}")
    return text, problems


def main():
    passed = failed = 0
    windows = sys.argv[-1].endswith(".exe")
    cases = (hostile_reply, interrupted_receive) + ((code_page, unicode_table) if windows else ())
    for case in cases:
        for locale in ("C", "C.UTF-8"):
            text, problems = case(sys.argv[1:], locale)
            print(f"{case.__name__}, {locale}: " + ("ok" if not problems else "FAILED: " + "; ".join(problems)))
            if problems:
                failed += 1
                print("\n".join(line for line in text if line), file=sys.stderr)
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
