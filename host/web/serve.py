#!/usr/bin/env python3
"""Serves the web build's site folder with the two headers that make the page cross-origin
isolated (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
require-corp), without which the browser gives it no SharedArrayBuffer and so no threads.

The page's address is the first line of standard output; a start-up failure is one line on
standard error (exit 1). The server listens on 127.0.0.1 unless --bind names another
address (a browser isolates only a secure page: https, or one on localhost). It is meant
for a shared machine: paths outside the folder and malformed paths are refused, log lines
are escaped, and a client has --head-timeout seconds to send a request's head, with at most
--max-connections connections at once (later ones are answered 503).

--port=0 takes any free port; --next-free takes the next free one after a taken --port.
--no-isolation leaves the two headers out, as a static host that cannot send them would.
"""
import argparse
import errno
import functools
import http.server
import socket
import sys
import threading
import urllib.parse
from http import HTTPStatus


def escaped(text):
    """text with everything but printable ASCII (and backslashes) as \\xNN escapes, so that
    a request cannot write terminal control sequences into the log."""
    return "".join(c if " " <= c <= "~" and c != "\\" else f"\\x{ord(c):02x}" for c in text)


def malformed(target):
    """Why a request target is not a plain absolute path (None when it is): the handler
    would otherwise pass NUL or undecodable bytes on to the file system."""
    if not target.startswith("/"):
        return "not an absolute path"
    if any(not 0x20 < ord(c) < 0x7F for c in target):
        return "bytes that are not printable ASCII"
    path = target.split("?", 1)[0].split("#", 1)[0]
    try:
        decoded = urllib.parse.unquote(path, errors="strict")
    except UnicodeDecodeError:
        return "not UTF-8"
    if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in decoded):
        return "a control character"
    return None


class HeadDeadline:
    """Shuts a connection down unless disarmed within `seconds`: a client that sends its
    request's head slowly, or not at all, cannot hold a thread for longer."""

    def __init__(self, connection, seconds):
        self.lock = threading.Lock()
        self.connection = connection
        self.fired = False
        self.disarmed = False
        self.timer = threading.Timer(seconds, self.fire)
        self.timer.daemon = True
        self.timer.start()

    def fire(self):
        with self.lock:
            if self.disarmed:
                return
            self.fired = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def disarm(self):
        """True when the head came in time."""
        self.timer.cancel()
        with self.lock:
            self.disarmed = True
            return not self.fired


class Handler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    head_timeout = 10.0
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
    }

    def setup(self):
        self.timeout = self.head_timeout  # each read and write, after the head too
        super().setup()

    def handle_one_request(self):
        self.deadline = HeadDeadline(self.connection, self.head_timeout)
        try:
            super().handle_one_request()
        finally:
            self.deadline.disarm()

    def parse_request(self):
        if self.deadline.fired or len(str(self.raw_requestline, "iso-8859-1").split()) == 2:
            # HTTP/0.9 has no headers to wait for, and no status line to say why it is refused
            if not self.head_in_time():
                return False
            self.requestline = str(self.raw_requestline, "iso-8859-1").rstrip("\r\n")
            self.request_version = "HTTP/1.0"
            self.send_error(HTTPStatus.BAD_REQUEST, "HTTP/0.9 requests are not served")
            return False
        if not super().parse_request() or not self.head_in_time():
            return False
        why = malformed(self.path)
        if why:
            self.send_error(HTTPStatus.BAD_REQUEST, f"Malformed path ({why})")
            return False
        return True

    def head_in_time(self):
        if self.deadline.disarm():
            return True
        self.close_connection = True
        self.log_error("request head not complete within %g s", self.head_timeout)
        return False

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        sys.stderr.write(escaped("%s - %s" % (self.address_string(), format % args)) + "\n")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    busy = (
        b"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
    )

    def __init__(self, address, handler, max_connections):
        self.slots = threading.BoundedSemaphore(max_connections)
        super().__init__(address, handler)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            try:
                request.setblocking(False)  # a few bytes: the socket's buffer takes them
                request.send(self.busy)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        sys.stderr.write(escaped(f"{client_address[0]} - {type(error).__name__}: {error}") + "\n")


def listen(address, port, next_free, handler, max_connections):
    """The server on the first port it can take: `port`, or with next_free the next ones."""
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    Server.address_family = family
    last = min(65535, port + 100) if next_free and port else port
    for candidate in range(port, last + 1):
        try:
            return Server((address, candidate), handler, max_connections)
        except OSError as error:
            if error.errno != errno.EADDRINUSE or candidate == last:
                raise


def failure(address, port, error):
    reason = error.strerror or str(error)
    if error.errno == errno.EACCES and 0 < port < 1024:
        reason += " (ports below 1024 need privileges)"
    elif error.errno == errno.EADDRINUSE:
        reason += " (another program has it: choose another --port)"
    return f"serve.py: cannot listen on {address} port {port}: {reason}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080, help="0: any free port")
    parser.add_argument("--next-free", action="store_true", help="if --port is taken, the next")
    parser.add_argument("--bind", default="127.0.0.1", help="address (default 127.0.0.1)")
    parser.add_argument("--head-timeout", type=float, default=10.0, help="seconds")
    parser.add_argument("--max-connections", type=int, default=32)
    parser.add_argument("--no-isolation", action="store_true")
    parser.add_argument("directory")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        parser.error("--port: 0..65535")
    if not args.head_timeout > 0:
        parser.error("--head-timeout: seconds above 0")
    if args.max_connections < 1:
        parser.error("--max-connections: at least 1")

    Handler.isolation = not args.no_isolation
    Handler.head_timeout = args.head_timeout
    handler = functools.partial(Handler, directory=args.directory)
    try:
        server = listen(args.bind, args.port, args.next_free, handler, args.max_connections)
    except OSError as error:
        sys.exit(failure(args.bind, args.port, error))
    with server:
        host, port = server.server_address[:2]
        if args.port and port != args.port:
            print(f"serve.py: port {args.port} is taken; serving on {port}", file=sys.stderr)
        shown = f"[{host}]" if ":" in host else host
        print(f"http://{shown}:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
