"""A stand-in for the cloud render service, for tests: an HTTP server on 127.0.0.1 only.

Usage: python3 -u cloud_service_stand_in.py FOLDER. It prints its port on the first line,
then serves until it is ended. What it answers is read from FOLDER/config.json at every
request; what it was asked is appended to FOLDER/events.log, one line per event:

  SUBMIT                          a submission arrived (its body is in submit-body.json)
  PUT <name> <bytes>              an upload to /upload/<name> arrived (its bytes in upload-<name>)
  STATUS <job id>                 a status request arrived
  DROPPED SUBMIT, DROPPED STATUS  the client closed a request that was kept waiting
  GET <name>                      a download of /download/<name> (served from the folder)

config.json: "submit" the submission's reply (any JSON; "{base}" in its strings becomes the
server's own http://127.0.0.1:port), "submitPadBytes" a reply of that many bytes instead,
"submitHang" true keeps the submission waiting until the client goes (at most 60 s),
"status" the status reply or the text "hang" (the request is kept waiting until the client
goes, at most 60 s), "uploadCode" the HTTP code uploads get (200).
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
        name = self.path.rsplit("/", 1)[-1]
        data = self.body()
        with open(os.path.join(folder, "upload-" + name), "wb") as f:
            f.write(data)
        log("PUT %s %d" % (name, len(data)))
        self.send(config().get("uploadCode", 200), b"{}")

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
