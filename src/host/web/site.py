#!/usr/bin/env python3
"""The browser build's folder as a web site: served on 127.0.0.1, or written out for a host.

  site.py serve FOLDER [--port N] [--quiet]   serves FOLDER on http://127.0.0.1:N/ (8070; 0: a free port)
  site.py write FOLDER DIR                    writes the site into DIR, whole or not at all

Served, a file goes out gzipped where the browser takes it and FILE.gz lies beside it, and every
answer carries an ETag and Last-Modified with Cache-Control: no-cache, so that a browser keeps
the files and asks only whether they changed. Written, DIR is a static site that any web server
serves as it is (the .gz copies are there for servers that send them, and harmless elsewhere).
"""
import argparse
import email.utils
import errno
import hashlib
import http.server
import os
import shutil
import sys
import tempfile

# The site: the page, the player's modules and the engine; each may have its FILE.gz beside it.
SITE_FILES = ("index.html", "page.js", "player.js", "show-player.js", "showplayer.js", "showplayer.wasm",
              "studio.html", "studio.js", "studio-files.js", "studio-offline.js",
              "example-demo.zip", "example-tiles.zip",
              "example-slides.zip", "example-straight.zip")

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
         ".wasm": "application/wasm", ".exe": "application/octet-stream", ".zip": "application/zip"}


class Handler(http.server.SimpleHTTPRequestHandler):
    quiet = False

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1].lower()) or super().guess_type(path)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's own address
            path = os.path.join(path, "index.html")
        content_type = self.guess_type(path)
        sent = path
        encoding = None
        accepted = self.headers.get("Accept-Encoding", "")
        if os.path.isfile(path + ".gz") and "gzip" in [a.split(";")[0].strip() for a in accepted.split(",")]:
            sent = path + ".gz"
            encoding = "gzip"
        try:
            file = open(sent, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        stat = os.fstat(file.fileno())
        tag = '"%s"' % hashlib.sha1(f"{sent}:{stat.st_size}:{stat.st_mtime_ns}".encode()).hexdigest()[:20]
        if self.headers.get("If-None-Match") == tag:
            file.close()
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Cache-Control", "no-cache")
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(stat.st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return file

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def fail(message):
    print(f"site.py: {message}", file=sys.stderr)
    sys.exit(1)


def check_folder(folder):
    missing = [name for name in SITE_FILES if not os.path.isfile(os.path.join(folder, name))]
    if missing:
        fail(f"{folder} is not the browser build: it has no {', '.join(missing)} (./run web builds it)")


def serve(folder, port, quiet):
    check_folder(folder)
    Handler.quiet = quiet
    handler = lambda *args, **kwargs: Handler(*args, directory=folder, **kwargs)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            fail(f"port {port} of 127.0.0.1 is taken by another program; choose another with "
                 "--port N (0 takes any free one)")
        fail(f"cannot serve on port {port} of 127.0.0.1: {e.strerror}")
    with server:
        print(f"serving {folder} on http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


def write(folder, target):
    check_folder(folder)
    ours = set(SITE_FILES) | {name + ".gz" for name in SITE_FILES}
    if os.path.lexists(target):
        if not os.path.isdir(target) or os.path.islink(target):
            fail(f"{target} is there and is no folder; give a new folder or one the site was written to")
        foreign = sorted(set(os.listdir(target)) - ours)
        if foreign:
            fail(f"{target} holds {foreign[0]}, which is no file of the site; give a new folder or one "
                 "the site was written to (nothing was written)")
    parent = os.path.dirname(os.path.abspath(target))
    if not os.path.isdir(parent):
        fail(f"{parent} is no folder")
    # The new site is made beside the old one and put in its place at once.
    staging = tempfile.mkdtemp(prefix=".site-", dir=parent)
    try:
        for name in sorted(os.listdir(folder)):
            if name in ours:
                shutil.copy2(os.path.join(folder, name), os.path.join(staging, name))
        os.chmod(staging, 0o755)
        if os.path.isdir(target):
            old = tempfile.mkdtemp(prefix=".site-old-", dir=parent)
            os.rename(target, os.path.join(old, "site"))
            try:
                os.rename(staging, target)
            except OSError:
                os.rename(os.path.join(old, "site"), target)  # the site before, as it was
                raise
            finally:
                shutil.rmtree(old, ignore_errors=True)
        else:
            os.rename(staging, target)
    except OSError as e:
        shutil.rmtree(staging, ignore_errors=True)
        fail(f"cannot write {target}: {e.strerror} (nothing was written)")
    print(f"wrote the site into {target}: {', '.join(SITE_FILES)} and their .gz copies; "
          "serve it with any web server", flush=True)


def main():
    parser = argparse.ArgumentParser(prog="site.py", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    serving = commands.add_parser("serve", help="serve FOLDER on 127.0.0.1")
    serving.add_argument("folder")
    serving.add_argument("--port", type=int, default=8070)
    serving.add_argument("--quiet", action="store_true", help="no line per request")
    writing = commands.add_parser("write", help="write the site into DIR")
    writing.add_argument("folder")
    writing.add_argument("target", metavar="DIR")
    args = parser.parse_args()
    if args.command == "serve":
        if not 0 <= args.port <= 65535:
            fail(f"--port {args.port}: a port is a number from 0 to 65535")
        serve(args.folder, args.port, args.quiet)
    else:
        write(args.folder, args.target)


if __name__ == "__main__":
    main()
