#!/usr/bin/env python3
"""Serves a built web page folder over HTTP with the headers a host of the
page should send: the Content-Security-Policy of the folder's index.html
(its meta element's, so that the two never differ), X-Content-Type-Options
and Referrer-Policy.

    serve.py DIR [--port PORT] [--bind ADDR] [--policy POLICY]

PORT 0 lets the system choose; the line printed once listening names it, as
python3 -m http.server prints it. --policy sends another policy instead (a
host's stricter or looser one; the page's own meta element still applies).
"""
import argparse
import functools
import http.server
import pathlib
import re
import sys

META_POLICY = re.compile(r'<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"', re.IGNORECASE)


def page_policy(folder):
    """The policy of folder's index.html, or None without one."""
    try:
        match = META_POLICY.search((folder / 'index.html').read_text(encoding='utf-8'))
    except OSError:
        return None
    return match.group(1) if match else None


class Handler(http.server.SimpleHTTPRequestHandler):
    policy = None
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                      '.js': 'text/javascript', '.css': 'text/css'}

    def end_headers(self):
        if self.policy:
            self.send_header('Content-Security-Policy', self.policy)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Referrer-Policy', 'no-referrer')
        super().end_headers()


def main():
    parser = argparse.ArgumentParser(description='Serves a built web page folder.')
    parser.add_argument('dir', type=pathlib.Path)
    parser.add_argument('--port', type=int, default=8000)
    parser.add_argument('--bind', default='127.0.0.1')
    parser.add_argument('--policy')
    args = parser.parse_args()
    Handler.policy = args.policy if args.policy is not None else page_policy(args.dir)
    handler = functools.partial(Handler, directory=str(args.dir))
    try:
        server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    except OSError as error:
        print(f'serve.py: cannot listen on {args.bind} port {args.port}: {error.strerror}', file=sys.stderr)
        return 1
    host, port = server.server_address[:2]
    print(f'Serving HTTP on {host} port {port} (http://{host}:{port}/) ...', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
