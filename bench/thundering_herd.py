#!/usr/bin/env python3
"""Many players' downloads against one server that goes away and comes back.

CLIENTS processes of `vireth-engine download` fetch a large, rate-limited file from nginx on
127.0.0.1. Once all of them are under way, nginx is stopped (every connection broken, every new
one refused) for OUTAGE seconds and then started again. The kernel's table of connections,
read every 5 ms, tells when each new connection to the nginx that came back was made; this
prints the busiest 100 ms of new connections after the return, the time until 90 % of the
clients were connected again, and the new connections in each 100 ms (into --results).

usage: thundering_herd.py --engine ENGINE --work DIR --port PORT --label LABEL
                          [--clients N] [--outage S] [--server-cores LIST]
                          [--client-cores LIST] [--results FILE]
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

BIN = 0.1  # seconds: the width of one count of new connections


def nginx_config(work, port):
    return f"""daemon off;
worker_processes 2;
worker_rlimit_nofile 8192;
pid {work}/nginx.pid;
error_log {work}/logs/error.log crit;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    client_body_temp_path {work}/tmp-body;
    proxy_temp_path {work}/tmp-proxy;
    fastcgi_temp_path {work}/tmp-fastcgi;
    uwsgi_temp_path {work}/tmp-uwsgi;
    scgi_temp_path {work}/tmp-scgi;
    server {{
        listen 127.0.0.1:{port} ssl;
        ssl_certificate {work}/server.pem;
        ssl_certificate_key {work}/server.key;
        root {work}/www;
        # Slow enough that no client finishes while the outage is watched, and that several
        # hundred of them write little.
        limit_rate 32k;
    }}
}}
"""


def start_nginx(work, port, cores):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            sys.exit(f"port {port} is taken: another server listens there")
    except OSError:
        pass
    server = subprocess.Popen(
        ["taskset", "-c", cores, "nginx", "-c", f"{work}/nginx.conf", "-p", work],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return server, time.time()
        except OSError:
            time.sleep(0.002)
    server.kill()
    sys.exit(f"nginx did not start on port {port}")


def stop_nginx(server):
    # SIGTERM is nginx's fast shutdown: every connection is closed at once, as a server that
    # crashes or is restarted.
    server.send_signal(signal.SIGTERM)
    server.wait()


def connections_to(port):
    """The client ends (remote ports) of the established connections to nginx on `port`, from
    the kernel's table: a connection shows there once its handshake is done, before nginx
    accepts it, so this is when a client got through, whatever nginx then logs."""
    with open("/proc/net/tcp") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return {row[2] for row in rows if row[1].endswith(f":{port:04X}") and row[3] == "01"}


def run(arguments):
    work = arguments.work
    os.makedirs(f"{work}/logs", exist_ok=True)
    with open(f"{work}/nginx.conf", "w") as config:
        config.write(nginx_config(work, arguments.port))

    clients_folder = arguments.clients_folder
    shutil.rmtree(clients_folder, ignore_errors=True)
    servers, clients = [], []
    try:
        measure(arguments, work, clients_folder, servers, clients)
    finally:
        # nginx's master ends its workers only when it is asked to end, not when killed.
        for process in clients + servers:
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(clients_folder, ignore_errors=True)


def measure(arguments, work, clients_folder, servers, clients):
    server, _ = start_nginx(work, arguments.port, arguments.server_cores)
    servers.append(server)
    environment = dict(os.environ, SSL_CERT_FILE=f"{work}/ca.pem")
    for number in range(arguments.clients):
        folder = f"{clients_folder}/{number}"
        os.makedirs(folder)
        url = f"https://127.0.0.1:{arguments.port}/archive.bin?client={number}"
        clients.append(subprocess.Popen(
            ["taskset", "-c", arguments.client_cores, arguments.engine, "download", url,
             f"{folder}/archive.bin", "--log-dir", folder],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment))
    # Every client under way, with more than a moment's bytes behind it.
    time.sleep(arguments.settle)
    under_way = len(connections_to(arguments.port))
    gone_at = time.time()
    stop_nginx(server)
    time.sleep(max(0.0, gone_at + arguments.outage - time.time()))
    server, back_at = start_nginx(work, arguments.port, arguments.server_cores)
    servers.append(server)

    # The longest wait the rule allows is 30 s: every client is back within 40 s. The table is
    # read every 5 ms: a new client end is a new connection.
    deadline = back_at + arguments.watch
    first_seen = {}
    to_90 = None
    wanted = (9 * arguments.clients + 9) // 10
    done_at = None
    longest_gap = 0.0
    last_sample = back_at
    while time.time() < deadline and (done_at is None or time.time() < done_at):
        now = time.time()
        # Under load a read may come late; the longest gap says how sharp the counts are.
        longest_gap = max(longest_gap, now - last_sample)
        last_sample = now
        established = connections_to(arguments.port)
        for end in established:
            first_seen.setdefault(end, now - back_at)
        if to_90 is None and len(established) >= wanted:
            to_90 = now - back_at
        if done_at is None and len(established) >= arguments.clients:
            done_at = now + 1.0  # a moment more for stragglers that connect twice
        time.sleep(0.005)
    for client in clients:
        client.terminate()
    for client in clients:
        client.wait()
    stop_nginx(server)

    bins = {}
    for moment in first_seen.values():
        index = int(moment // BIN)
        bins[index] = bins.get(index, 0) + 1
    result = {
        "label": arguments.label,
        "clients": arguments.clients,
        "under_way_before": under_way,
        "connections_after": len(first_seen),
        "peak_per_100ms": max(bins.values()) if bins else 0,
        "peak_at_s": (max(bins, key=bins.get) * BIN) if bins else None,
        "to_90_percent_s": to_90,
        "longest_sample_gap_ms": round(longest_gap * 1000, 1),
        "per_100ms": [bins.get(i, 0) for i in range(int(arguments.watch / BIN))],
    }
    with open(arguments.results, "a") as results:
        results.write(json.dumps(result) + "\n")
    print(f"  {arguments.label}: {under_way} under way, {len(first_seen)} connections after; "
          f"peak {result['peak_per_100ms']} new connections in 100 ms "
          f"(at +{result['peak_at_s'] or 0:.1f} s); 90 % back after "
          + (f"{to_90:.2f} s" if to_90 is not None else "never")
          + f"; the table read at most {longest_gap * 1000:.0f} ms apart")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--label", required=True)
    parser.add_argument("--clients", type=int, default=300)
    parser.add_argument("--outage", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=6.0)
    parser.add_argument("--watch", type=float, default=45.0)
    parser.add_argument("--server-cores", default="0-1")
    parser.add_argument("--client-cores", default="2-9")
    parser.add_argument("--results", required=True)
    # Memory rather than the disk: several hundred partial downloads.
    parser.add_argument("--clients-folder", default="/dev/shm/vireth-bench-herd-clients")
    # A stop of the driver ends its clients and servers too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    run(parser.parse_args())


if __name__ == "__main__":
    main()
