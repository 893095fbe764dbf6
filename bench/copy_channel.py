#!/usr/bin/env python3
"""The bulk import's COPY channel (libpq) against psql's \\copy of the same rows.

For N generated records (default 300,000) on the PostgreSQL database of
VARDOCKET_TEST_POSTGRESQL, prints the wall time and peak memory (GNU time) of:
the channel's bench driver (bench/copy_channel/copy_bench: an ODBC connection
and a libpq session proved to reach the same table, the import file read and
registered in batches of 5000 by COPY, or --batch N) into an empty DOCUMENTS_MNG; the same
file again (every record already registered); and psql's \\copy of the same
rows into an empty table, with the ratio of each to \\copy. The three take
turns for --rounds rounds (default 5); the figures are the medians, the
range in brackets.

Usage: copy_channel.py COPY_BENCH_BINARY SCHEMA_DIR [--records N] [--rounds N] [--batch N]
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_import import loader, row_count, timed, write_files  # noqa: E402
from bench_registration import make_targets  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("schema_dir")
    parser.add_argument("--records", type=int, default=300000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--batch", type=int, default=5000)
    args = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="vardocket-copy-bench-")
    import_path, loader_path = write_files(workdir, args.records)
    targets = [t for t in make_targets(args.schema_dir, workdir) if t.name == "postgresql"]
    if not targets:
        sys.exit("VARDOCKET_TEST_POSTGRESQL is not set")
    target = targets[0]
    command = [args.binary, target.connection_string, import_path, str(args.batch)]
    figures = {"first": [], "again": [], "loader": []}
    for _ in range(args.rounds):
        target.reset_table()
        argv, script = loader(target, loader_path)
        figures["loader"].append(timed(argv, script))
        assert row_count(target) == args.records, "\\copy did not load every row"
        target.reset_table()
        figures["first"].append(timed(command))
        assert row_count(target) == args.records, "the channel did not register every row"
        figures["again"].append(timed(command))
        assert row_count(target) == args.records, "the run again changed the table"
    print("%d records, batches of %d, median of %d rounds taken in turns" % (args.records, args.batch, args.rounds))
    print("%-30s %20s %9s %6s %9s" % ("run", "seconds [range]", "rows/s", "ratio", "peak MiB"))
    load_s = statistics.median(s for s, _ in figures["loader"])
    for label, key in (("COPY channel, empty table", "first"), ("COPY channel again (all there)", "again"),
                       ("psql \\copy, empty table", "loader")):
        times = [s for s, _ in figures[key]]
        seconds = statistics.median(times)
        print("%-30s %7.2f [%.2f-%.2f] %9d %5.2fx %9.1f"
              % (label, seconds, min(times), max(times), args.records / seconds if seconds else 0,
                 seconds / load_s if load_s else 0, max(m for _, m in figures[key])))


if __name__ == "__main__":
    main()
