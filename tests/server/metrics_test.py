#!/usr/bin/python3
"""pelorind's /metrics read by Prometheus' own parser after a few searches.

usage: metrics_test.py PELORIND PELORIN_CLI

Starts pelorind on loopback with a small sample world, runs searches with
pelorin-cli, adds listings, and checks that the counters and histograms
that must have moved did, and that /healthz and /readyz answer.
"""
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

SEARCHES = ["의자", "노트북", "자전거"]
FED = 4


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def start(pelorind, data):
    server = subprocess.Popen(
        [pelorind, "--data", data, "--port", "0", "--http-port", "0", "--listings", "800"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    where = {}
    for line in server.stdout:  # "pelorind: tcp HOST:PORT", "pelorind: http ...", "pelorind: data ..."
        kind, _, value = line.strip().partition(" ")[2].partition(" ")
        where[kind] = value
        if kind == "data":
            return server, where["tcp"], "http://" + where["http"]
    fail("pelorind did not start")


def get(url, method="GET"):
    request = urllib.request.Request(url, method=method, data=b"" if method == "POST" else None)
    try:
        with urllib.request.urlopen(request, timeout=60) as reply:
            return reply.status, reply.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode("utf-8", "replace")


def samples(text):
    """{(name, frozenset(labels)): value} of every sample."""
    out = {}
    for family in text_string_to_metric_families(text):
        for s in family.samples:
            out[(s.name, frozenset(s.labels.items()))] = s.value
    return out


def main():
    pelorind, cli = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
        server, tcp, web = start(pelorind, os.path.join(home, "data"))
        try:
            for path, want in (("/healthz", "alive"), ("/readyz", "ready")):
                status, body = get(web + path)
                if status != 200 or body.strip() != want:
                    fail(f"{path}: {status} {body!r}")
            before = samples(get(web + "/metrics")[1])
            for keyword in SEARCHES:
                subprocess.run([cli, "search", keyword, "--server", tcp, "--web-host", web],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               check=True, timeout=120)
            status, _ = get(web + f"/admin/feed-now?count={FED}", "POST")
            if status != 200:
                fail(f"feed-now: {status}")
            status, text = get(web + "/metrics")
            if status != 200:
                fail(f"/metrics: {status}")
            after = samples(text)
        finally:
            server.terminate()
            server.wait(timeout=30)

    def moved(name, labels=()):
        key = (name, frozenset(labels))
        return after.get(key, 0) - before.get(key, 0)

    sn00 = {("code", "SN00")}
    checks = [
        ("searches counted", moved("pelorind_requests_total", sn00 | {("outcome", "ok")}),
         len(SEARCHES)),
        ("search latencies observed", moved("pelorind_request_duration_seconds_count", sn00),
         len(SEARCHES)),
        ("searches in the +Inf bucket",
         moved("pelorind_request_duration_seconds_bucket", sn00 | {("le", "+Inf")}),
         len(SEARCHES)),
        ("arrivals counted", moved("pelorind_arrivals_total"), FED),
    ]
    for what, got, want in checks:
        if got != want:
            fail(f"{what}: moved by {got}, expected {want}")
    if after.get(("pelorind_request_duration_seconds_sum", frozenset(sn00)), 0) <= 0:
        fail("search latency sum did not grow")
    for gauge in ("pelorind_connections", "pelorind_pending_hits", "pelorind_db_pool_idle",
                  "pelorind_db_pool_lent", "pelorind_db_connections_opened"):
        if (gauge, frozenset()) not in after:
            fail(f"{gauge} missing")
    if after[("pelorind_db_connections_opened", frozenset())] < 1:
        fail("no database connection counted")
    print("ok: " + ", ".join(f"{what} {want}" for what, _, want in checks))


if __name__ == "__main__":
    main()
