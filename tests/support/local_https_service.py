#!/usr/bin/env python3
"""A small HTTPS service for the tests of the library services and the updater.

It serves the files of a folder over TLS on 127.0.0.1 (a free port, written to
a file once it listens) and answers each path as the file routes.json of that
folder says. routes.json is read again for every request, so a test changes
the answers while the service runs. A route:

  "status": the HTTP status (200)
  "file": the body, a file relative to the folder (none: an empty body)
  "headers": extra response headers
  "date": "omit" leaves the Date header out; any other text is sent as Date
  "delay_ms": a pause before the answer
  "chunk", "chunk_delay_ms": the body in chunks of this size with pauses between
  "ranges": honour "Range: bytes=N-" with 206 and Content-Range (416 past the end)
  "content_range": send this Content-Range on a 206 instead of the right one
  "location": a Location header (for 3xx answers)
  "length": a Content-Length to announce instead of the body's size

A path is looked up with its query first, then without it; an unknown path
gets 404. Every request is appended to requests.log as one JSON line.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "TavrelTestService"
    sys_version = ""

    def log_message(self, fmt, *args):
        pass

    def routes(self):
        try:
            with open(os.path.join(self.server.root, "routes.json"), "r", encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self):
        entry = {"path": self.path, "range": self.headers.get("Range"),
                 "accept": self.headers.get("Accept"), "cache_control": self.headers.get("Cache-Control")}
        with self.server.log_lock:
            with open(os.path.join(self.server.root, "requests.log"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def do_GET(self):
        self.record()
        routes = self.routes()
        route = routes.get(self.path)
        if route is None:
            route = routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 404, "body": "nao encontrado"}
        time.sleep(route.get("delay_ms", 0) / 1000.0)
        body = b""
        if "file" in route:
            with open(os.path.join(self.server.root, route["file"]), "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode("utf-8")
        status = route.get("status", 200)
        headers = dict(route.get("headers", {}))
        wanted = self.headers.get("Range")
        if route.get("ranges") and wanted and wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[6:-1])
            if start >= len(body):
                headers["Content-Range"] = "bytes */%d" % len(body)
                status, body = 416, b""
            else:
                headers["Content-Range"] = route.get("content_range",
                                                     "bytes %d-%d/%d" % (start, len(body) - 1, len(body)))
                status, body = 206, body[start:]
        if "location" in route:
            headers["Location"] = route["location"]
        self.send_response_only(status)
        self.send_header("Server", "TavrelTestService")
        date = route.get("date")
        if date != "omit":
            self.send_header("Date", date if date else self.date_time_string())
        self.send_header("Content-Length", str(route.get("length", len(body))))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        chunk = route.get("chunk", 0) or len(body) or 1
        pause = route.get("chunk_delay_ms", 0) / 1000.0
        try:
            for i in range(0, len(body), chunk):
                self.wfile.write(body[i:i + chunk])
                self.wfile.flush()
                if pause and i + chunk < len(body):
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.log_lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
