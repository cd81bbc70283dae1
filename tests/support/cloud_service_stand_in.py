"""A stand-in for the cloud render service, for tests: an HTTP server on 127.0.0.1 only.

Usage: python3 -u cloud_service_stand_in.py FOLDER. It prints its port on the first line,
then serves until it is ended. What it answers is read from FOLDER/config.json at every
request; what it was asked is appended to FOLDER/events.log, one line per event:

  SUBMIT                          a submission arrived (its body is in submit-body.json)
  PUT <name> <bytes>              an upload to /upload/<name> arrived (its bytes in upload-<name>)
  STATUS <job id>                 a status request arrived
  DROPPED SUBMIT, DROPPED STATUS  the client closed a request that was kept waiting
  GET <name>                      a download of /download/<name> (served from the folder)
  UPLOADING <name> <seconds>      a slow upload has been read for that many seconds
  DROPPED PUT <name>              the client went before its upload was taken

config.json: "submit" the submission's reply (any JSON; "{base}" in its strings becomes the
server's own http://127.0.0.1:port), "submitPadBytes" a reply of that many bytes instead,
"submitHang" true keeps the submission waiting until the client goes (at most 60 s),
"status" the status reply or the text "hang" (the request is kept waiting until the client
goes, at most 60 s), "uploads" how each upload (by name) is taken: {"code": 403} answers it
with that HTTP code (200), {"readSeconds": 40} reads its body slowly over that many seconds,
telling each second as "UPLOADING <name> <seconds>" ("DROPPED PUT <name>" when the client goes
first), {"hang": true} never answers it ("DROPPED PUT <name>" when the client goes).
"""
import http.server, json, os, select, socket, sys, time
folder = sys.argv[1]

def log(line):
    with open(os.path.join(folder, "events.log"), "a") as f:
        f.write(line + "\n")

def config():
    with open(os.path.join(folder, "config.json")) as f:
        return json.load(f)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # answers curl's "Expect: 100-continue" on uploads at once
    def log_message(self, *args): pass

    def send(self, code, data, kind="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_POST(self):
        data = self.body()
        with open(os.path.join(folder, "submit-body.json"), "wb") as f:
            f.write(data)
        log("SUBMIT")
        c = config()
        if c.get("submitHang"):
            self.hang("SUBMIT")
            return
        if "submitPadBytes" in c:
            self.send(200, b'{"jobId": "job-1", "pad": "' + b"x" * c["submitPadBytes"] + b'"}')
            return
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.send(200, json.dumps(c.get("submit", {})).replace("{base}", base).encode())

    def do_PUT(self):
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        how = config().get("uploads", {}).get(name, {})
        if how.get("hang"):
            self.hang("PUT " + name)
            return
        length = int(self.headers.get("Content-Length", "0"))
        data = self.read_slowly(name, length, how["readSeconds"]) if "readSeconds" in how else self.body()
        if data is None:
            return
        with open(os.path.join(folder, "upload-" + name), "wb") as f:
            f.write(data)
        log("PUT %s %d" % (name, len(data)))
        self.send(how.get("code", 200), b"{}")

    def read_slowly(self, name, length, seconds):
        # Reads the body in small pieces spread over `seconds`, telling each whole second that
        # passed ("UPLOADING <name> <seconds>"); None when the client went before the end.
        pieces = max(1, min(length, int(seconds * 10)))
        piece = max(1, -(-length // pieces))
        start, told, data = time.time(), 0, b""
        while len(data) < length:
            part = self.rfile.read1(min(piece, length - len(data)))
            if not part or self.peer_gone():
                log("DROPPED PUT " + name)
                self.close_connection = True
                return None
            data += part
            while told < int(time.time() - start):
                told += 1
                log("UPLOADING %s %d" % (name, told))
            time.sleep(seconds / pieces)
        return data

    def peer_gone(self):
        # The client's end closed, even with some of its body still unread in the socket.
        gone = select.POLLRDHUP | select.POLLHUP | select.POLLERR
        poller = select.poll()
        poller.register(self.connection, gone)
        return any(events & gone for _, events in poller.poll(0))

    def do_GET(self):
        if "/status" in self.path:
            log("STATUS " + self.path.rsplit("=", 1)[-1])
            reply = config().get("status")
            if reply == "hang":
                self.hang("STATUS")
            else:
                self.send(200, json.dumps(reply).replace("{base}", "http://127.0.0.1:%d" % self.server.server_address[1]).encode())
            return
        name = self.path.split("?")[0].rsplit("/", 1)[-1]
        log("GET " + name)
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                self.send(200, f.read(), "video/mp4")
        else:
            self.send(404, b"not here", "text/plain")

    def hang(self, what):
        # Keeps the request waiting until the client goes (its end of the socket reads empty).
        end = time.time() + 60
        while time.time() < end:
            ready, _, _ = select.select([self.connection], [], [], 0.05)
            if ready:
                try:
                    if self.connection.recv(4096) == b"":
                        break
                except OSError:
                    break
        else:
            self.close_connection = True
            return
        log("DROPPED " + what)
        self.close_connection = True

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

httpd = Server(("127.0.0.1", 0), Handler)
print(httpd.server_address[1], flush=True)
httpd.serve_forever()
