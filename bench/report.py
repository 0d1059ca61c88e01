#!/usr/bin/env python3
"""Gathers the medians of Google Benchmark JSON files into one table of workloads.

Usage: report.py RESULT.json...  Each row names a benchmark by its run name (or the start of
it); a benchmark missing from the files shows as "-", so the table works with any subset of
the benchmark programs.
"""
import json
import os
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# (workload, who, benchmark run name or prefix)
ROWS = [
    ("OBJ full read, 60k vertices (one core)", "Tarvo LoadObj", "BM_LoadObjFull/60000"),
    ("", "tinyobjloader", "BM_PeerTinyObjLoader/60000"),
    ("", "assimp OBJ importer", "BM_PeerAssimpObj/60000"),
    ("", "Tarvo vertices only", "BM_LoadObjVertices/60000"),
    ("", "yardstick: read bytes", "BM_YardstickReadBytes/60000"),
    ("", "yardstick: from_chars v lines", "BM_YardstickVertexLines/60000"),
    ("", "yardstick: memcpy", "BM_YardstickMemcpy/60000"),
    ("OBJ full read, 1M vertices (one core)", "Tarvo LoadObj", "BM_LoadObjFull/1000000"),
    ("", "tinyobjloader", "BM_PeerTinyObjLoader/1000000"),
    ("", "assimp OBJ importer", "BM_PeerAssimpObj/1000000"),
    ("", "Tarvo vertices only", "BM_LoadObjVertices/1000000"),
    ("", "yardstick: read bytes", "BM_YardstickReadBytes/1000000"),
    ("", "yardstick: from_chars v lines", "BM_YardstickVertexLines/1000000"),
    ("", "yardstick: memcpy", "BM_YardstickMemcpy/1000000"),
    ("OBJ full read, 300k vertices", "Tarvo LoadObj, one core", "BM_LoadObjFullThreads/300000/1"),
    ("", "Tarvo LoadObj, all cores", "BM_LoadObjFullThreads/300000/0"),
    ("tarvo-batch info, 300k vertices", "whole process", "BM_InfoProcess/300000"),
    ("", "yardstick: cat of the file", "BM_CatProcess/300000"),
    ("", "yardstick: plain one-pass load process", "BM_YardstickLoadProcess/300000"),
    ("tarvo-batch info, 1M vertices", "whole process", "BM_InfoProcess/1000000"),
    ("", "yardstick: cat of the file", "BM_CatProcess/1000000"),
    ("", "yardstick: plain one-pass load process", "BM_YardstickLoadProcess/1000000"),
    ("convert --dry-run, 60 frames of 60k", "tarvo-batch, all cores", "BM_ConvertProcess/60/0"),
    ("", "yardstick: v lines, one core", "BM_YardstickFrameVertexLines/60"),
    ("convert --dry-run, 150 frames of 60k", "tarvo-batch, all cores", "BM_ConvertProcess/150/0"),
    ("convert --dry-run, 300 frames of 60k", "tarvo-batch, all cores", "BM_ConvertProcess/300/0"),
    ("", "yardstick: v lines, one core", "BM_YardstickFrameVertexLines/300"),
    ("convert --dry-run, 600 frames of 60k", "tarvo-batch, all cores", "BM_ConvertProcess/600/0"),
    ("key frames, 300 frames of 60k from .dat", "--optimize 65, whole process",
     "BM_KeyModeProcess/0"),
    ("", "--max-keys 10, whole process", "BM_KeyModeProcess/1"),
    ("", "--max-keys 20, whole process", "BM_KeyModeProcess/2"),
    ("Frames from OBJ, vertices only (all cores)", "Tarvo", "BM_ConvertObjFramesFirstRun"),
    ("Frames from .dat files (all cores)", "Tarvo", "BM_ConvertObjFramesFromDat"),
    ("Weld, 1M vertices", "Tarvo", "BM_WeldMillion"),
    ("Auto Optimize, 300 frames of 60k", "Tarvo (bar 65)", "BM_AutoOptimize/65/0"),
    ("Export, 100 key frames of 60k", "Tarvo ExportTransport", "BM_ExportSample60k100Keys"),
    ("", "yardstick: write the same bytes", "BM_YardstickWriteExportBytes"),
    ("Export, 1M faces, 10 key frames", "Tarvo ExportTransport", "BM_ExportMillionFaces10Keys"),
    ("Export formats, 60k, 10 key frames", "ms", "BM_ExportFormat/ms/10"),
    ("", "ms yardstick: write the same bytes", "BM_YardstickFormatBytes/ms/10"),
    ("", "ms yardstick: same bytes, fsync + rename", "BM_YardstickSyncedBytes/ms/10"),
    ("", "glb", "BM_ExportFormat/glb/10"),
    ("", "glb yardstick: write the same bytes", "BM_YardstickFormatBytes/glb/10"),
    ("", "glb yardstick: same bytes, fsync + rename", "BM_YardstickSyncedBytes/glb/10"),
    ("", "gltf", "BM_ExportFormat/gltf/10"),
    ("", "gltf yardstick: write the same bytes", "BM_YardstickFormatBytes/gltf/10"),
    ("", "gltf yardstick: same bytes, fsync + rename", "BM_YardstickSyncedBytes/gltf/10"),
    ("", "pc2", "BM_ExportFormat/pc2/10"),
    ("", "pc2 yardstick: write the same bytes", "BM_YardstickFormatBytes/pc2/10"),
    ("", "pc2 yardstick: same bytes, fsync + rename", "BM_YardstickSyncedBytes/pc2/10"),
    ("", "pc2 yardstick: replace with the same bytes", "BM_YardstickReplaceBytes/pc2/10"),
    ("", "mdd", "BM_ExportFormat/mdd/10"),
    ("", "mdd yardstick: write the same bytes", "BM_YardstickFormatBytes/mdd/10"),
    ("", "mdd yardstick: same bytes, fsync + rename", "BM_YardstickSyncedBytes/mdd/10"),
    ("", "mdd yardstick: replace with the same bytes", "BM_YardstickReplaceBytes/mdd/10"),
    ("Export formats, 60k, 100 key frames", "ms", "BM_ExportFormat/ms/100"),
    ("", "ms yardstick: write the same bytes", "BM_YardstickFormatBytes/ms/100"),
    ("", "glb", "BM_ExportFormat/glb/100"),
    ("", "glb yardstick: write the same bytes", "BM_YardstickFormatBytes/glb/100"),
    ("", "gltf", "BM_ExportFormat/gltf/100"),
    ("", "gltf yardstick: write the same bytes", "BM_YardstickFormatBytes/gltf/100"),
    ("", "pc2", "BM_ExportFormat/pc2/100"),
    ("", "pc2 yardstick: write the same bytes", "BM_YardstickFormatBytes/pc2/100"),
    ("", "pc2 yardstick: replace with the same bytes", "BM_YardstickReplaceBytes/pc2/100"),
    ("", "mdd", "BM_ExportFormat/mdd/100"),
    ("", "mdd yardstick: write the same bytes", "BM_YardstickFormatBytes/mdd/100"),
    ("", "mdd yardstick: replace with the same bytes", "BM_YardstickReplaceBytes/mdd/100"),
    ("glTF for the web, bundled sample", "Tarvo --compact", "BM_GltfCompact/sample"),
    ("", "gltfpack -cc -af 24 of the plain .glb", "BM_Gltfpack/sample"),
    ("", "Tarvo plain .glb", "BM_GltfPlain/sample"),
    ("glTF for the web, 60k x 100 keys", "Tarvo --compact", "BM_GltfCompact/60k100"),
    ("", "gltfpack -cc -af 24 of the plain .glb", "BM_Gltfpack/60k100"),
    ("", "Tarvo plain .glb", "BM_GltfPlain/60k100"),
    ("Frame errors, 300 frames of 60k", "all errors, one core", "BM_AllFrameErrors/1"),
    ("", "all errors, all cores", "BM_AllFrameErrors/0"),
    ("", "Auto Optimize run, one core", "BM_AutoOptimizeRun/1"),
    ("", "Auto Optimize run, all cores", "BM_AutoOptimizeRun/0"),
    ("", "2 updates after a switch, one core", "BM_UpdateAfterOneSwitch/1"),
    ("", "2 updates after a switch, all cores", "BM_UpdateAfterOneSwitch/0"),
    ("Preview, 60k sample, detail 1", "smoothing on", "PlayPreview/smoothing:1/show_error:0"),
    ("", "smoothing off", "PlayPreview/smoothing:0/show_error:0"),
    ("", "smoothing on, Show Error", "PlayPreview/smoothing:1/show_error:1"),
    ("Preview scene build (no GL)", "smoothing on", "BuildBlendedScene/smoothing:1"),
    ("", "smoothing off", "BuildBlendedScene/smoothing:0"),
]

# (what, faster one, slower one, target ratio or None): slower time / faster time
RATIOS = [
    ("tinyobjloader / Tarvo, 60k", "BM_LoadObjFull/60000", "BM_PeerTinyObjLoader/60000", 4.0),
    ("assimp / Tarvo, 60k", "BM_LoadObjFull/60000", "BM_PeerAssimpObj/60000", 4.0),
    ("tinyobjloader / Tarvo, 1M", "BM_LoadObjFull/1000000", "BM_PeerTinyObjLoader/1000000", 4.0),
    ("assimp / Tarvo, 1M", "BM_LoadObjFull/1000000", "BM_PeerAssimpObj/1000000", 4.0),
    ("full read / vertices only, 60k", "BM_LoadObjVertices/60000", "BM_LoadObjFull/60000", None),
    ("vertices only / from_chars yardstick, 60k", "BM_YardstickVertexLines/60000",
     "BM_LoadObjVertices/60000", None),
    ("full read 300k: one core / all cores", "BM_LoadObjFullThreads/300000/0",
     "BM_LoadObjFullThreads/300000/1", 6.0),
    ("ingest 60 frames: one-core yardstick / all cores", "BM_ConvertProcess/60/0",
     "BM_YardstickFrameVertexLines/60", 8.0),
    ("ingest 300 frames: one-core yardstick / all cores", "BM_ConvertProcess/300/0",
     "BM_YardstickFrameVertexLines/300", 10.0),
    ("--max-keys 10 / --optimize 65, whole process", "BM_KeyModeProcess/0",
     "BM_KeyModeProcess/1", -2.0),
    ("--max-keys 20 / --optimize 65, whole process", "BM_KeyModeProcess/0",
     "BM_KeyModeProcess/2", -2.0),
    ("info whole process / cat, 300k", "BM_CatProcess/300000", "BM_InfoProcess/300000", -4.0),
    ("info whole process / cat, 1M", "BM_CatProcess/1000000", "BM_InfoProcess/1000000", -4.0),
    ("info / plain one-pass load, wall time, 300k", "BM_YardstickLoadProcess/300000",
     "BM_InfoProcess/300000", None),
    ("info / plain one-pass load, wall time, 1M", "BM_YardstickLoadProcess/1000000",
     "BM_InfoProcess/1000000", None),
    ("export / writing its bytes", "BM_YardstickWriteExportBytes", "BM_ExportSample60k100Keys",
     -2.0),
    ("ms export / writing its bytes, 10 keys", "BM_YardstickFormatBytes/ms/10",
     "BM_ExportFormat/ms/10", None),
    ("ms export / writing its bytes synced as it does, 10 keys",
     "BM_YardstickSyncedBytes/ms/10", "BM_ExportFormat/ms/10", -1.5),
    ("glb export / writing its bytes, 10 keys", "BM_YardstickFormatBytes/glb/10",
     "BM_ExportFormat/glb/10", None),
    ("glb export / writing its bytes synced as it does, 10 keys",
     "BM_YardstickSyncedBytes/glb/10", "BM_ExportFormat/glb/10", -1.5),
    ("gltf export / writing its bytes, 10 keys", "BM_YardstickFormatBytes/gltf/10",
     "BM_ExportFormat/gltf/10", None),
    ("gltf export / writing its bytes synced as it does, 10 keys",
     "BM_YardstickSyncedBytes/gltf/10", "BM_ExportFormat/gltf/10", -1.5),
    ("pc2 export / writing its bytes, 10 keys", "BM_YardstickFormatBytes/pc2/10",
     "BM_ExportFormat/pc2/10", None),
    ("pc2 export / writing its bytes synced as it does, 10 keys",
     "BM_YardstickSyncedBytes/pc2/10", "BM_ExportFormat/pc2/10", -1.5),
    ("mdd export / writing its bytes, 10 keys", "BM_YardstickFormatBytes/mdd/10",
     "BM_ExportFormat/mdd/10", None),
    ("mdd export / writing its bytes synced as it does, 10 keys",
     "BM_YardstickSyncedBytes/mdd/10", "BM_ExportFormat/mdd/10", -1.5),
    ("ms export / writing its bytes, 100 keys", "BM_YardstickFormatBytes/ms/100",
     "BM_ExportFormat/ms/100", -2.0),
    ("glb export / writing its bytes, 100 keys", "BM_YardstickFormatBytes/glb/100",
     "BM_ExportFormat/glb/100", -2.0),
    ("gltf export / writing its bytes, 100 keys", "BM_YardstickFormatBytes/gltf/100",
     "BM_ExportFormat/gltf/100", -2.0),
    ("pc2 export / writing its bytes, 100 keys", "BM_YardstickFormatBytes/pc2/100",
     "BM_ExportFormat/pc2/100", -2.0),
    ("mdd export / writing its bytes, 100 keys", "BM_YardstickFormatBytes/mdd/100",
     "BM_ExportFormat/mdd/100", -2.0),
    ("gltfpack -cc / compact export, sample", "BM_GltfCompact/sample", "BM_Gltfpack/sample",
     1.0),
    ("gltfpack -cc / compact export, 60k x 100 keys", "BM_GltfCompact/60k100",
     "BM_Gltfpack/60k100", 1.0),
    ("Auto Optimize / all frame errors, one core", "BM_AllFrameErrors/1",
     "BM_AutoOptimizeRun/1", 1.0),
    ("Auto Optimize / all frame errors, all cores", "BM_AllFrameErrors/0",
     "BM_AutoOptimizeRun/0", 1.0),
]


# (what, numerator benchmark, denominator benchmark, counter, target ratio): counter / counter
COUNTER_RATIOS = [
    ("compact / gltfpack -cc size, sample", "BM_GltfCompact/sample", "BM_Gltfpack/sample",
     "MB_written", 1.0),
    ("compact / gltfpack -cc size, 60k x 100 keys", "BM_GltfCompact/60k100",
     "BM_Gltfpack/60k100", "MB_written", 1.0),
    ("three.js morph textures / drawn vertices once, sample", "BM_GltfCompact/sample",
     "BM_GltfDrawnVertices/sample", "morph_texture_MB", 1.1),
    ("three.js morph textures / drawn vertices once, 60k x 100", "BM_GltfCompact/60k100",
     "BM_GltfDrawnVertices/60k100", "morph_texture_MB", 1.1),
    ("info / plain one-pass load, CPU time, 300k", "BM_InfoProcess/300000",
     "BM_YardstickLoadProcess/300000", "cpu_ms", 1.5),
    ("info / plain one-pass load, CPU time, 1M", "BM_InfoProcess/1000000",
     "BM_YardstickLoadProcess/1000000", "cpu_ms", 1.5),
    ("info / plain one-pass load, peak memory, 300k", "BM_InfoProcess/300000",
     "BM_YardstickLoadProcess/300000", "peak_rss_mb", 2.0),
    ("info / plain one-pass load, peak memory, 1M", "BM_InfoProcess/1000000",
     "BM_YardstickLoadProcess/1000000", "peak_rss_mb", 2.0),
]


def load(paths):
    runs = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as error:
            print(f"report: skipping {path}: {error}", file=sys.stderr)
            continue
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            name = b.get("run_name", b["name"])
            kind = b.get("run_type", "iteration")
            if kind == "aggregate":
                if b.get("aggregate_name") == "median":
                    runs[name] = b  # a median beats single runs
                elif b.get("aggregate_name") == "best":
                    runs[name + "#best"] = b
            elif name not in runs or runs[name].get("run_type") != "aggregate":
                runs.setdefault(name + "#runs", []).append(b)
    # Without repetitions there is no median: use the middle of the single runs.
    for key in [k for k in runs if k.endswith("#runs")]:
        name = key[:-5]
        if name not in runs:
            singles = sorted(runs[key], key=lambda b: b["real_time"] * TO_MS[b["time_unit"]])
            runs[name] = singles[len(singles) // 2]
        del runs[key]
    return runs


def find(runs, name):
    if name in runs:
        return runs[name]
    for key in sorted(runs):
        if key.endswith("#best"):
            continue
        if key.startswith(name + "/") or key.startswith(name + "_"):
            return runs[key]
    return None


def best(runs, b):
    """The fastest single run of the benchmark whose median is b, where it was recorded."""
    return runs.get(b.get("run_name", b["name"]) + "#best") if b else None


def quiet_verdict():
    """None when the other programs' load over the run was at most 2, else why no ratio may be
    called met. Without the watcher's file (report.py run alone) the load now decides."""
    path = os.environ.get("TARVO_BENCH_LOAD")
    try:
        with open(path) as f:
            others = json.load(f)
        load, what = others["mean"], "the other programs' load over the run"
    except (TypeError, OSError, ValueError, KeyError):
        try:
            with open("/proc/loadavg") as f:
                load, what = float(f.read().split()[0]), "the load average"
        except OSError:
            return None
    if load <= 2.0:
        return None
    return f"not judged: {what} was {load:.1f} > 2; rerun when nothing else runs"


def ms(b):
    return b["real_time"] * TO_MS[b["time_unit"]]


def throughput(b):
    if "fps" in b:
        return f"{b['fps']:.1f} fps"
    if "bytes_per_second" in b:
        return f"{b['bytes_per_second'] / 1e6:.0f} MB/s"
    if "items_per_second" in b:
        return f"{b['items_per_second']:.0f} items/s"
    return "-"


def main(argv):
    runs = load(argv[1:])
    try:
        with open("/proc/loadavg") as f:
            print(f"machine load now: {f.read().split()[0]} on {os.cpu_count()} cores "
                  "(ratios measured side by side in one run are what to compare)")
    except OSError:
        pass
    noisy = quiet_verdict()
    if noisy:
        print(f"machine not quiet: {noisy}")

    def judged(met):
        return noisy if noisy else ("met" if met else "MISSED")

    rows = [("workload", "who", "median ms", "best ms", "throughput")]
    for workload, who, name in ROWS:
        b = find(runs, name)
        fastest = best(runs, b)
        rows.append((workload, who, f"{ms(b):.2f}" if b else "-",
                     f"{ms(fastest):.2f}" if fastest else "-", throughput(b) if b else "-"))
    widths = [max(len(r[i]) for r in rows) for i in range(5)]
    line = "+".join("-" * (w + 2) for w in widths)
    for i, r in enumerate(rows):
        print(" | ".join(r[j].ljust(widths[j]) if j < 2 else r[j].rjust(widths[j])
                         for j in range(5)))
        if i == 0:
            print(line)
    print()
    print("ratios (times, same run):")
    for what, fast, slow, target in RATIOS:
        a, b = find(runs, fast), find(runs, slow)
        if not a or not b:
            print(f"  {what}: -")
            continue
        ratio = ms(b) / ms(a)
        verdict = ""
        if target is not None and target > 0:
            verdict = f"  (target >= {target:g}: {judged(ratio >= target)})"
        elif target is not None:
            verdict = f"  (target <= {-target:g}: {judged(ratio <= -target)})"
        # Whole processes timed one run at a time: the ratio of the best runs beside it.
        fa, fb = best(runs, a), best(runs, b)
        beside = f", best runs {ms(fb) / ms(fa):.2f}" if fa and fb else ""
        print(f"  {what}: {ratio:.2f}{beside}{verdict}")
    for what, num, den, counter, target in COUNTER_RATIOS:
        a, b = find(runs, num), find(runs, den)
        if not a or not b or counter not in a or counter not in b or not b[counter]:
            print(f"  {what}: -")
            continue
        ratio = a[counter] / b[counter]
        print(f"  {what}: {ratio:.2f} ({a[counter]:.1f} vs {b[counter]:.1f})"
              f"  (target <= {target:g}: {judged(ratio <= target)})")
    # Cost as the work grows: time and peak memory per frame; per-frame figures that rise
    # with the frame count show a cost growing faster than linear.
    for frames in (60, 150, 300, 600):
        b = find(runs, f"BM_ConvertProcess/{frames}/0")
        if b and "peak_rss_mb" in b:
            print(f"  convert {frames} frames: {ms(b) / frames:.2f} ms and "
                  f"{b['peak_rss_mb'] / frames:.2f} MB peak RSS per frame")
    b = find(runs, "BM_ConvertProcess/300/0")
    if b and "peak_rss_mb" in b:
        ok = judged(b["rss_over_bound"] <= 1.0)
        print(f"  peak RSS, convert 300 frames: {b['peak_rss_mb']:.0f} MB, bound "
              f"1.1 x positions + base mesh {b['rss_bound_mb']:.0f} MB  ({ok})")
    for name, label in (("PlayPreview/smoothing:1/show_error:0", "smoothing on"),
                        ("PlayPreview/smoothing:0/show_error:0", "smoothing off"),
                        ("PlayPreview/smoothing:1/show_error:1", "smoothing on, Show Error")):
        b = find(runs, name)
        if b and "fps" in b:
            ok = judged(b["fps"] >= 50)
            busy = f", load {b['load']:.1f} on {os.cpu_count()} cores" if "load" in b else ""
            print(f"  preview fps, {label}: {b['fps']:.1f}  (target >= 50: {ok}{busy})")
    on = find(runs, "PlayPreview/smoothing:1/show_error:0")
    shown = find(runs, "PlayPreview/smoothing:1/show_error:1")
    if on and shown and "fps" in on and "fps" in shown:
        print(f"  Show Error costs {1e3 / shown['fps'] - 1e3 / on['fps']:.2f} ms per frame")
    # One preview frame at the preview's 50 fps target; each iteration switches twice.
    for name, label in (("BM_UpdateAfterOneSwitch/1", "one core"),
                        ("BM_UpdateAfterOneSwitch/0", "all cores")):
        b = find(runs, name)
        if b:
            update = ms(b) / 2
            ok = judged(update <= 20)
            print(f"  error update after one switch, {label}: {update:.2f} ms"
                  f"  (target <= 20 ms: {ok})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
