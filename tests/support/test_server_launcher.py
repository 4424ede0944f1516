#!/usr/bin/env python3
"""The Linux side of the test servers for test programs that run under Wine.

A Windows test program cannot start the Linux Python, so the CTest fixture
(https_server_fixture.sh) runs this launcher instead. It listens on 127.0.0.1 and, once
listening, prints one line to standard output:

  READY launcher_port=N

Each connection carries one request, a line of JSON:

  {"command": "server"}
      starts a fresh https_test_server.py in a folder of its own and answers with the server's
      READY line, extended by serve_dir=PATH. The server lives as long as the connection: when
      the test program closes it (or ends, however it ends) the server stops and its folder is
      removed. Every test process thus gets a server of its own, with its own served files and
      counters, as a native test process does.

  {"command": "make-zip", "recipe": RECIPE, "output": PATH}
      builds the archive with make_zip.py and answers "OK" or "FAILED: why".

Paths are the Linux side's; the test program translates them (Wine reaches /a/b as Z:\\a\\b).
"""

import argparse
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile

SUPPORT_DIR = os.path.dirname(os.path.abspath(__file__))


class LauncherHandler(socketserver.StreamRequestHandler):
    workdir = None

    def answer(self, line):
        self.wfile.write((line + "\n").encode("utf-8"))
        self.wfile.flush()

    def handle(self):
        try:
            request = json.loads(self.rfile.readline().decode("utf-8"))
            command = request.get("command")
            if command == "server":
                self.run_server()
            elif command == "make-zip":
                self.make_zip(request["recipe"], request["output"])
            else:
                self.answer("FAILED: unknown command %r" % command)
        except (ValueError, KeyError) as error:
            self.answer("FAILED: %s" % error)

    def run_server(self):
        folder = tempfile.mkdtemp(prefix="server-", dir=self.workdir)
        served = os.path.join(folder, "served")
        os.makedirs(served)
        # Wine's crypt32 now and then finds the ECDSA signature of a certificate invalid
        # (CERT_TRUST_IS_NOT_SIGNATURE_VALID; about one server in a hundred here, seemingly
        # those whose signature has an r or s shorter than the curve's 32 bytes). RSA
        # signatures have a fixed length: RSA authorities are always read right. The servers'
        # own keys stay as they are natively.
        server = subprocess.Popen(
            [sys.executable, os.path.join(SUPPORT_DIR, "https_test_server.py"),
             "--workdir", os.path.join(folder, "certificates"), "--serve-dir", served,
             "--watch-stdin", "--authority-key", "rsa"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            ready = server.stdout.readline().decode("utf-8").strip()
            if not ready.startswith("READY "):
                self.answer("FAILED: the test server ended before it was ready")
                return
            self.answer("%s serve_dir=%s" % (ready, served))
            # Anything the test program sends is ignored; its end is the server's end.
            while self.rfile.read(4096):
                pass
        except OSError:
            pass  # a test program that went away ends its server the same way
        finally:
            server.stdin.close()
            server.terminate()
            server.wait()
            shutil.rmtree(folder, ignore_errors=True)

    def make_zip(self, recipe, output):
        with tempfile.NamedTemporaryFile("w", suffix=".json", dir=self.workdir,
                                         delete=False) as handle:
            json.dump(recipe, handle)
        try:
            result = subprocess.run(
                [sys.executable, os.path.join(SUPPORT_DIR, "make_zip.py"), handle.name, output],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        finally:
            os.remove(handle.name)
        if result.returncode == 0:
            self.answer("OK")
        else:
            why = result.stderr.decode("utf-8", "replace").strip().splitlines()
            self.answer("FAILED: " + (why[-1] if why else "make_zip.py failed"))


class Launcher(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--workdir", required=True, help="folder for the servers' folders")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    LauncherHandler.workdir = args.workdir
    with Launcher(("127.0.0.1", 0), LauncherHandler) as launcher:
        print("READY launcher_port=%d" % launcher.server_address[1], flush=True)
        try:
            launcher.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
