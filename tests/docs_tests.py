#!/usr/bin/env python3
"""The README and docs/ as a reader meets them: their commands run, and their links lead somewhere.

    docs_tests.py commands SOURCE_DIR BUILD_DIR   run every command of their shell blocks
    docs_tests.py links SOURCE_DIR                 follow every link between them

`commands` runs each file's blocks in order in a scratch folder of its own, whose `build` is
BUILD_DIR, as a reader who has run `./run build` would from the checkout. showplayer runs
headless (no display is needed) and stops by frame 300, so that a command's options and files are
tried without playing it through; `showtool preview DIR` builds DIR as the preview would. Of
`./run`, only that the command exists is checked; commands that install, serve or measure
(`sudo`, `cmake --install`, `dosbox`, ...) are not run.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

FRAME_CAP = 300
RUN_AS_WRITTEN = {"cp", "mkdir", "cat", "ls", "rm"}


def documents(source):
    return [source / "README.md"] + sorted((source / "docs").glob("*.md"))


def shell_lines(path):
    """(line number, command) of every command in the file's shell blocks."""
    lines = path.read_text(encoding="utf-8").splitlines()
    commands = []
    in_block = False
    shell = False
    pending, pending_at = "", 0
    for number, line in enumerate(lines, 1):
        fence = re.match(r"^```\s*(\S*)", line)
        if fence:
            in_block = not in_block
            shell = in_block and fence.group(1) in ("", "sh", "bash")
            continue
        if not (in_block and shell):
            continue
        if not pending:
            pending_at = number
        if line.endswith("\\"):
            pending += line[:-1]
            continue
        command = without_comment(pending + line).strip()
        pending = ""
        if command:
            commands.append((pending_at, command))
    return commands


def without_comment(line):
    """The line up to a `#` that starts a shell comment (outside quotes, after a blank)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def run_commands(source):
    usage = (source / "run").read_text(encoding="utf-8")
    return set(re.findall(r"^#\s+\./run ([a-z-]+)", usage, re.M))


def as_run(part, run_names, source):
    """What the test runs for one command of a line: a shell command, None to skip it, or an
    error message for a command that cannot be right."""
    words = part.split()
    program = words[0]
    if program == "./run":
        name = words[1] if len(words) > 1 else "play"
        if name not in run_names and name not in ("--help", "-h", "help"):
            return False, f"./run has no command '{name}' (./run --help lists {sorted(run_names)})"
        return True, None
    if program.endswith("showplayer") and "/" in program:
        rewritten = re.sub(r"\s--(terminal|fullscreen|hold)\b", "", part)
        rewritten = re.sub(
            r"--frames (\d+)", lambda m: f"--frames {min(int(m.group(1)), FRAME_CAP)}", rewritten
        )
        extra = []
        if "--headless" not in words:
            extra.append("--headless")
        if "--frames" not in words:
            extra += ["--frames", str(FRAME_CAP)]
        return True, rewritten.replace(program, " ".join([program] + extra), 1)
    if program.endswith("showtool") and "/" in program:
        if len(words) > 2 and words[1] == "preview":
            return True, f"{program} build {shlex.quote(words[2])} -o /dev/null"
        return True, part
    if program in RUN_AS_WRITTEN:
        return True, part
    if "/" in program and not (source / program).exists() and not program.startswith("/"):
        return False, f"{program}: no such file in the checkout"
    return True, None


def check_commands(source, build):
    run_names = run_commands(source)
    failures = []
    for document in documents(source):
        with tempfile.TemporaryDirectory(prefix="docs-") as scratch:
            os.symlink(build, Path(scratch) / "build")
            config = Path(scratch) / ".config"
            config.mkdir()
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env["XDG_CONFIG_HOME"] = str(config)
            for number, line in shell_lines(document):
                where = f"{document.relative_to(source)}:{number}"
                for part in line.split(" && "):
                    ok, command = as_run(part.strip(), run_names, source)
                    if not ok:
                        failures.append(f"{where}: {line}\n  {command}")
                        break
                    if command is None:
                        break  # the rest of the line depends on what is not run
                    result = subprocess.run(
                        ["bash", "-c", command], cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=240,
                    )
                    if result.returncode != 0:
                        failures.append(
                            f"{where}: {line}\n  ran: {command}\n  status {result.returncode}: "
                            + result.stderr.decode(errors="replace").strip()
                        )
                        break
    return failures


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, blanks
    as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    in_block = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            in_block = not in_block
            continue
        heading = re.match(r"^#{1,6}\s+(.*)", line)
        if heading and not in_block:
            base = slug(heading.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def check_links(source):
    failures = []
    for document in documents(source):
        text = document.read_text(encoding="utf-8")
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"^[a-z]+:", target):
                continue  # a web address
            file_part, _, anchor = target.partition("#")
            linked = (document.parent / file_part).resolve() if file_part else document
            where = f"{document.relative_to(source)}: ({target})"
            if not linked.exists():
                failures.append(f"{where}: {file_part} does not exist")
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                failures.append(
                    f"{where}: {linked.relative_to(source)} has no heading #{anchor}; "
                    f"its headings are {sorted(anchors(linked))}"
                )
    return failures


if __name__ == "__main__":
    mode = sys.argv[1]
    source_dir = Path(sys.argv[2]).resolve()
    if mode == "commands":
        problems = check_commands(source_dir, Path(sys.argv[3]).resolve())
    else:
        problems = check_links(source_dir)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)
