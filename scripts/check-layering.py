#!/usr/bin/env python3
"""Checks that the tree reads top-down: no folder reaches up into one listed after it.

The floors are the folder lists of src/CMakeLists.txt and platform/CMakeLists.txt
(tessaro_add_folders, in dependency order); the stand-ins under platform/ sit below src/.
A violation is
  - a file under a folder that includes a header of a folder listed after its own,
  - a platform/ file that includes a header of src/ (a stand-in's test may use the core's
    test helpers, portable-core/tests/),
  - a library, test or benchmark of a folder that links a library defined in a later folder,
  - a folder with a CMakeLists.txt that its parent's list leaves out.
Prints one line per violation and exits 1 when there is any.

Usage: check-layering.py [source root]   (default: the folder above this script)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TARGET = re.compile(r'\b(tessaro_library|tessaro_test|tessaro_benchmark)\(\s*([\w.+-]+)(.*?)\n\s*\)', re.S)
SECTION = re.compile(r'\b(DEPENDS|PRIVATE_DEPENDS)\b(.*?)(?=\b(?:SOURCES|DEPENDS|PRIVATE_DEPENDS|ENVIRONMENT)\b|$)', re.S)
SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.mm', '.in')


def folder_list(cmake_file):
    """The folders of the file's tessaro_add_folders call, in order."""
    text = open(cmake_file, encoding='utf-8').read()
    call = re.search(r'tessaro_add_folders\((.*?)\n\)', text, re.S)
    if not call:
        return []
    body = re.sub(r'#[^\n]*', '', call.group(1))
    return body.split()


class Floors:
    """Each folder's rank: platform folders first, then src folders, in their lists' order."""

    def __init__(self, root):
        self.root = root
        self.platform = folder_list(os.path.join(root, 'platform', 'CMakeLists.txt'))
        self.src = folder_list(os.path.join(root, 'src', 'CMakeLists.txt'))
        self.rank = {}
        for i, name in enumerate(self.platform):
            self.rank[('platform', name)] = i
        for i, name in enumerate(self.src):
            self.rank[('src', name)] = len(self.platform) + i

    def folder_of(self, top, relative):
        """The listed folder (longest match) that holds relative, a path inside top."""
        names = self.platform if top == 'platform' else self.src
        best = None
        for name in names:
            if relative == name or relative.startswith(name + '/'):
                if best is None or len(name) > len(best):
                    best = name
        return best

    def folder_of_include(self, path):
        """(top, folder) of an include written from src/ or platform/; None when it names neither."""
        for top in ('src', 'platform'):
            folder = self.folder_of(top, path)
            if folder and os.path.exists(os.path.join(self.root, top, path)):
                return top, folder
        return None


def check_includes(floors, problems):
    for top in ('platform', 'src'):
        base = os.path.join(floors.root, top)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, base)
                own = floors.folder_of(top, relative)
                if own is None:
                    continue
                is_test = '/tests/' in '/' + relative
                with open(path, encoding='utf-8', errors='replace') as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = floors.folder_of_include(match.group(1))
                        if target is None or target == (top, own):
                            continue
                        where = f'{top}/{relative}:{number}'
                        if top == 'platform' and target[0] == 'src':
                            if is_test and match.group(1).startswith('portable-core/tests/'):
                                continue
                            problems.append(f'{where}: a stand-in includes the product\'s "{match.group(1)}"')
                        elif floors.rank[target] > floors.rank[(top, own)]:
                            problems.append(f'{where}: {top}/{own} includes "{match.group(1)}" of '
                                            f'{target[0]}/{target[1]}, listed after it')


def cmake_targets(floors):
    """(top, folder, kind, name, dependencies, file) of every target the folders define."""
    targets = []
    for top in ('platform', 'src'):
        base = os.path.join(floors.root, top)
        for directory, _, files in os.walk(base):
            if 'CMakeLists.txt' not in files or directory == base:
                continue
            relative = os.path.relpath(directory, base)
            folder = floors.folder_of(top, relative)
            text = open(os.path.join(directory, 'CMakeLists.txt'), encoding='utf-8').read()
            text = re.sub(r'#[^\n]*', '', text)
            for match in TARGET.finditer(text):
                dependencies = []
                for section in SECTION.finditer(match.group(3)):
                    dependencies += re.findall(r'[\w:.+-]+', section.group(2))
                targets.append((top, folder, match.group(1), match.group(2), dependencies,
                                f'{top}/{relative}/CMakeLists.txt'))
    return targets


def check_links(floors, problems):
    targets = cmake_targets(floors)
    library_floor = {name: (top, folder) for top, folder, kind, name, _, _ in targets
                     if kind == 'tessaro_library' and folder}
    for top, folder, kind, name, dependencies, where in targets:
        if folder is None:
            continue
        for dependency in dependencies:
            target = library_floor.get(dependency)
            if target is None or target == (top, folder):
                continue
            if floors.rank[target] > floors.rank[(top, folder)]:
                problems.append(f'{where}: {name} links {dependency} of {target[0]}/{target[1]}, listed after it')


def check_listed(floors, problems):
    for top, names in (('platform', floors.platform), ('src', floors.src)):
        base = os.path.join(floors.root, top)
        for directory, subdirectories, files in os.walk(base):
            subdirectories[:] = [d for d in subdirectories if d != 'tests']
            if 'CMakeLists.txt' not in files or directory == base:
                continue
            relative = os.path.relpath(directory, base)
            if floors.folder_of(top, relative) is None:
                problems.append(f'{top}/{relative}: not listed in {top}/CMakeLists.txt')


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    floors = Floors(root)
    if not floors.src or not floors.platform:
        print('check-layering: no folder lists found under', root)
        return 1
    problems = []
    check_listed(floors, problems)
    check_includes(floors, problems)
    check_links(floors, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f'check-layering: {len(problems)} upward reference(s)')
        return 1
    print(f'check-layering: {len(floors.platform)} platform and {len(floors.src)} src floors read top-down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
