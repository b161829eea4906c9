#!/usr/bin/env python3
"""host/web/serve.py as a client on a shared machine meets it: the site's files with the
isolation headers; paths outside the folder and malformed ones refused, without a traceback;
control bytes escaped in the log; slow and silent clients cut off; a bound on connections;
start-up failures in one line.

    python3 tests/web/serve_test.py [-v]
"""
import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import unittest

serve_py = pathlib.Path(__file__).resolve().parents[2] / "host/web/serve.py"
secret = b"not to be served"


class Server:
    """serve.py on a free port of 127.0.0.1, serving `site`; stop() returns its log."""

    def __init__(self, site, *options):
        self.process = subprocess.Popen(
            [sys.executable, str(serve_py), "--port=0", *options, str(site)],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.url = self.process.stdout.readline().decode().strip()
        self.port = int(self.url.rsplit(":", 1)[1].rstrip("/"))

    def connect(self, timeout=5):
        return socket.create_connection(("127.0.0.1", self.port), timeout=timeout)

    def exchange(self, raw, timeout=5):
        """Sends raw bytes and returns everything read until the server closes."""
        with self.connect(timeout) as connection:
            connection.sendall(raw)
            return read_all(connection)

    def get(self, target):
        response = self.exchange(f"GET {target} HTTP/1.0\r\n\r\n".encode("latin-1"))
        head, _, body = response.partition(b"\r\n\r\n")
        return int(head.split()[1]), head.decode("latin-1"), body

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)
        self.process.stdout.close()
        log = self.process.stderr.read()
        self.process.stderr.close()
        return log


def read_all(connection):
    data = b""
    while chunk := connection.recv(65536):
        data += chunk
    return data


def run_serve(*arguments):
    return subprocess.run(
        [sys.executable, str(serve_py), *arguments], capture_output=True, timeout=10
    )


def taken_port():
    """A socket listening on a free port of 127.0.0.1: the port is taken while it is open."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen()
    return holder


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.folder.name)
        (root / "secret.txt").write_bytes(secret)
        cls.site = root / "site"
        cls.site.mkdir()
        (cls.site / "index.html").write_text("<p>page</p>")
        (cls.site / "raydemo.wasm").write_bytes(b"\0asm")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def start(self, *options):
        server = Server(self.site, *options)
        self.addCleanup(lambda: server.process.poll() is None and server.stop())
        return server

    def test_files_have_the_isolation_headers_and_their_types(self):
        server = self.start()
        self.assertRegex(server.url, r"^http://127\.0\.0\.1:\d+/$")
        for target, kind in [("/", "text/html"), ("/raydemo.wasm", "application/wasm")]:
            status, head, _ = server.get(target)
            self.assertEqual(status, 200, target)
            self.assertIn(f"Content-type: {kind}", head)
            self.assertIn("Cross-Origin-Opener-Policy: same-origin", head)
            self.assertIn("Cross-Origin-Embedder-Policy: require-corp", head)
        status, head, _ = self.start("--no-isolation").get("/")
        self.assertEqual(status, 200)
        self.assertNotIn("Cross-Origin", head)

    def test_paths_outside_the_folder_are_not_served(self):
        server = self.start()
        for target in [
            "/../secret.txt",
            "/../../secret.txt",
            "/%2e%2e/secret.txt",
            "/%2E%2E%2Fsecret.txt",
            "/..%2fsecret.txt",
            "/%252e%252e/secret.txt",
            "/.%2e/secret.txt",
            "/..\\secret.txt",
            "/..%5csecret.txt",
            "//../secret.txt",
            "/./../secret.txt",
            "/index.html/../../secret.txt",
        ]:
            status, _, body = server.get(target)
            self.assertIn(status, (400, 404), target)
            self.assertNotIn(secret, body, target)
        self.assertNotIn(b"Traceback", server.stop())

    def test_malformed_paths_are_400_and_the_server_goes_on(self):
        server = self.start()
        for target in ["/%00", "/index.html%00.txt", "/a%0ab", "/%ff", "/%c3", "/\x01",
                       "/caf\xe9", "*", "index.html", "http://127.0.0.1/index.html"]:
            status, _, _ = server.get(target)
            self.assertEqual(status, 400, repr(target))
        self.assertEqual(server.get("/index.html")[0], 200)
        self.assertNotIn(b"Traceback", server.stop())

    def test_control_bytes_of_a_request_are_escaped_in_the_log(self):
        server = self.start()
        server.exchange(b"GET /\x1b]0;title\x07\x1b[2J\x9b HTTP/1.0\r\n\r\n")
        server.exchange(b"\x1bc\r\n\r\n")
        log = server.stop()
        for byte in range(0x20):
            if byte != 0x0A:
                self.assertNotIn(bytes([byte]), log, f"byte {byte:#04x}")
        self.assertNotIn(b"\x7f", log)
        self.assertNotIn("\x9b".encode(), log)
        self.assertIn(b"\\x1b]0;title\\x07", log)

    def test_a_head_without_its_end_is_cut_off_at_the_timeout(self):
        server = self.start("--head-timeout=0.3")
        # An HTTP/0.9 line has no headers to wait for: answered at once.
        response = server.exchange(b"GET /index.html\r\n", timeout=2)
        self.assertTrue(response.startswith(b"HTTP/1.0 400"), response)
        # A head sent byte by byte, never ended: the deadline is for the whole head.
        for partial in [b"GET /index.html HTTP/1.1\r\n", b"GET /ind", b""]:
            with server.connect(timeout=5) as connection:
                connection.sendall(partial)
                self.assertEqual(read_all(connection), b"", partial)
        with server.connect(timeout=5) as connection:
            connection.sendall(b"GET /index.html HTTP/1.1\r\nHost: x\r\n")
            try:
                for _ in range(50):
                    connection.sendall(b"X")
                    connection.settimeout(0.1)
                    try:
                        self.assertEqual(connection.recv(1), b"")
                        break
                    except TimeoutError:
                        pass
                else:
                    self.fail("a head trickled in byte by byte kept its connection")
            except (BrokenPipeError, ConnectionResetError):
                pass
        self.assertNotIn(b"Traceback", server.stop())

    def test_connections_over_the_bound_are_answered_503(self):
        server = self.start("--max-connections=3", "--head-timeout=30")
        idle = [server.connect() for _ in range(3)]
        for connection in idle:
            connection.sendall(b"GET / HTTP/1.1\r\n")
        self.assertTrue(server.exchange(b"").startswith(b"HTTP/1.1 503"))
        for connection in idle:
            connection.close()
        for _ in range(100):  # until a thread has seen its client go
            if server.get("/")[0] == 200:
                break
        else:
            self.fail("the connections' threads were not given back")
        self.assertNotIn(b"Traceback", server.stop())

    def test_a_taken_port_is_one_line_and_next_free_takes_another(self):
        with taken_port() as holder:
            port = holder.getsockname()[1]
            failed = run_serve(f"--port={port}", str(self.site))
            self.assertEqual(failed.returncode, 1)
            self.assertEqual(failed.stdout, b"")
            self.assertEqual(len(failed.stderr.splitlines()), 1, failed.stderr)
            self.assertRegex(failed.stderr, rb"^serve.py: cannot listen on 127.0.0.1 port \d+: ")

            server = Server(self.site, f"--port={port}", "--next-free")
            self.assertNotEqual(server.port, port)
            self.assertGreater(server.port, port)
            self.assertEqual(server.get("/")[0], 200)
            self.assertIn(f"port {port} is taken; serving on {server.port}".encode(), server.stop())

    @unittest.skipIf(os.geteuid() == 0, "root may listen on any port")
    def test_a_privileged_port_is_one_line(self):
        lowest = int(pathlib.Path("/proc/sys/net/ipv4/ip_unprivileged_port_start").read_text())
        if lowest <= 80:
            self.skipTest("this machine lets anyone listen on port 80")
        failed = run_serve("--port=80", str(self.site))
        self.assertEqual(failed.returncode, 1)
        self.assertEqual(len(failed.stderr.splitlines()), 1, failed.stderr)
        self.assertIn(b"ports below 1024 need privileges", failed.stderr)


if __name__ == "__main__":
    unittest.main()
