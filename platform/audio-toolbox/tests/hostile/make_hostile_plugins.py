#!/usr/bin/env python3
"""Writes plug-in folders of hostile bundles for the tests: make_hostile_plugins.py DEST LIBDIR.

DEST/lv2 holds hostile.lv2 (a good gain and effects that crash or hang in instantiate or run, from
LIBDIR/HostilePlugIns.so), a broken copy of the good gain's URI that sorts before it, a missing
library, a port index out of range, a port count far beyond any effect's, a dynamic manifest whose
library crashes as it loads (LIBDIR/CrashingModule.so), a loop of links, a link to the folder
itself, a bundle with a link to its parent and an unreadable bundle. DEST/vst3 holds a module that
crashes and one that hangs as they load (LIBDIR/HangingModule.so). Prints nothing."""
import os
import platform
import shutil
import sys

PREFIXES = """@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix dman: <http://lv2plug.in/ns/ext/dynmanifest#> .
"""

NAMES = {
    "good-gain": "Good Gain",
    "crash-instantiate": "Crash In Instantiate",
    "hang-instantiate": "Hang In Instantiate",
    "crash-run": "Crash In Run",
    "hang-run": "Hang In Run",
}


def gain(uri, name, binary, in_index=0, out_index=1, gain_index=2):
    return f"""<{uri}> a lv2:Plugin, lv2:AmplifierPlugin ;
    lv2:binary <{binary}> ;
    doap:name "{name}" ;
    doap:maintainer [ foaf:name "Tessaro Tests" ] ;
    lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index {in_index} ; lv2:symbol "in" ; lv2:name "In" ] ,
        [ a lv2:OutputPort, lv2:AudioPort ; lv2:index {out_index} ; lv2:symbol "out" ; lv2:name "Out" ] ,
        [ a lv2:InputPort, lv2:ControlPort ; lv2:index {gain_index} ; lv2:symbol "gain" ; lv2:name "Gain" ;
          lv2:default 1.0 ; lv2:minimum 0.0 ; lv2:maximum 2.0 ] .
"""


def bundle(folder, name, text, files=()):
    path = os.path.join(folder, name)
    os.makedirs(path)
    with open(os.path.join(path, "manifest.ttl"), "w") as out:
        out.write(PREFIXES + text)
    for source, target in files:
        shutil.copyfile(source, os.path.join(path, target))
    return path


def main(dest, libdir):
    lv2 = os.path.join(dest, "lv2")
    vst3 = os.path.join(dest, "vst3")
    os.makedirs(lv2)
    os.makedirs(vst3)
    hostile = os.path.join(libdir, "HostilePlugIns.so")
    bundle(lv2, "hostile.lv2",
           "".join(gain(f"urn:tessaro-test:{key}", name, "HostilePlugIns.so") for key, name in NAMES.items()),
           [(hostile, "HostilePlugIns.so")])
    # The same URI, broken, in a bundle found first: the complete description holds.
    bundle(lv2, "a-broken-copy.lv2", gain("urn:tessaro-test:good-gain", "Broken Copy", "HostilePlugIns.so",
                                          gain_index=7), [(hostile, "HostilePlugIns.so")])
    bundle(lv2, "missing-library.lv2", gain("urn:tessaro-test:missing-library", "Missing Library", "Missing.so"))
    bundle(lv2, "index-out-of-range.lv2", gain("urn:tessaro-test:index-out-of-range", "Index Out Of Range",
                                               "HostilePlugIns.so", gain_index=4000000000),
           [(hostile, "HostilePlugIns.so")])
    ports = ",\n".join(f'[ a lv2:InputPort, lv2:ControlPort ; lv2:index {i} ; lv2:symbol "c{i}" ; lv2:name "C{i}" ]'
                       for i in range(2, 5002))
    bundle(lv2, "many-ports.lv2", f"""<urn:tessaro-test:many-ports> a lv2:Plugin ; lv2:binary <HostilePlugIns.so> ;
    doap:name "Many Ports" ;
    lv2:port [ a lv2:InputPort, lv2:AudioPort ; lv2:index 0 ; lv2:symbol "in" ] ,
        [ a lv2:OutputPort, lv2:AudioPort ; lv2:index 1 ; lv2:symbol "out" ] ,
{ports} .
""", [(hostile, "HostilePlugIns.so")])
    bundle(lv2, "dynamic-manifest.lv2", "<urn:tessaro-test:dynamic-manifest> a dman:DynManifest ; "
           "lv2:binary <Dynamic.so> .\n", [(os.path.join(libdir, "CrashingModule.so"), "Dynamic.so")])
    os.symlink("loop-b.lv2", os.path.join(lv2, "loop-a.lv2"))
    os.symlink("loop-a.lv2", os.path.join(lv2, "loop-b.lv2"))
    os.symlink(".", os.path.join(lv2, "self.lv2"))
    up = bundle(lv2, "up-link.lv2", "")
    os.symlink("..", os.path.join(up, "parent"))
    unreadable = bundle(lv2, "unreadable.lv2", gain("urn:tessaro-test:unreadable", "Unreadable", "HostilePlugIns.so"))
    os.chmod(unreadable, 0)

    arch = platform.machine() + "-linux"
    for name, module in (("Crashing", "CrashingModule.so"), ("Hanging", "HangingModule.so")):
        contents = os.path.join(vst3, f"{name}.vst3", "Contents", arch)
        os.makedirs(contents)
        shutil.copyfile(os.path.join(libdir, module), os.path.join(contents, f"{name}.so"))


def remove(dest):
    """Removes what main wrote (the unreadable bundle made readable first)."""
    unreadable = os.path.join(dest, "lv2", "unreadable.lv2")
    if os.path.isdir(unreadable):
        os.chmod(unreadable, 0o755)
    shutil.rmtree(dest, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--remove":
        remove(sys.argv[2])
    else:
        main(sys.argv[1], sys.argv[2])
