#!/usr/bin/env python3
"""Checks that AVX-512 instructions are confined to the AVX-512 kernel variant: objdump's
disassembly of every object given with --common must hold none, and that of every object given
with --avx512 must hold some, so that the check is seen to find them. An AVX-512 object must
also define no symbol for the linker but its kernel table (--table) and those in the variant's own
namespace (--namespace): an inline function that it shares with the common code, compiled there
for AVX-512 as a weak symbol, may be the copy the linker keeps for every caller."""

import argparse
import re
import subprocess
import sys

# Legacy prefixes that may come before an instruction's EVEX prefix (0x62, which in 64-bit code
# starts no other instruction).
LEGACY_PREFIXES = {"f0", "f2", "f3", "2e", "36", "3e", "26", "64", "65", "66", "67"}
# What only AVX-512 has in AT&T syntax: the 512-bit and the upper sixteen vector registers, the
# mask registers.
AVX512_OPERANDS = re.compile(r"%zmm\d|%[xy]mm(1[6-9]|2\d|3[01])\b|%k[0-7]\b")
# An instruction line: address, raw bytes, then after a tab the mnemonic and operands (GNU
# objdump and llvm-objdump alike). GNU objdump puts a long instruction's further bytes on lines
# of their own without a mnemonic.
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+([0-9a-f]{2}(?: [0-9a-f]{2})*) *\t(.*)$")


def avx512_instructions(objdump, path):
    """The instruction lines of the object's disassembly that are AVX-512's."""
    listing = subprocess.run([objdump, "-d", "--wide", path], capture_output=True, text=True, check=True).stdout
    found = []
    for line in listing.splitlines():
        match = INSTRUCTION.match(line)
        if not match:
            continue
        opcode = [byte for byte in match.group(1).split() if byte not in LEGACY_PREFIXES][:1]
        if opcode == ["62"] or AVX512_OPERANDS.search(match.group(2)):
            found.append(line.strip())
    return found


def linked_symbols(nm, path):
    """The names of the symbols the object defines for the linker, weak ones included."""
    listing = subprocess.run([nm, "--extern-only", "--defined-only", path], capture_output=True, text=True,
                             check=True).stdout
    return [line.split()[-1] for line in listing.splitlines() if line.strip()]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--common", nargs="*", default=[], help="objects that must hold no AVX-512 instruction")
    parser.add_argument("--avx512", nargs="*", default=[], help="objects that must hold some")
    parser.add_argument("--nm", required=True)
    parser.add_argument("--table", required=True, help="the one symbol an AVX-512 object may define for the linker")
    parser.add_argument("--namespace", required=True, help="the namespace whose symbols an AVX-512 object may define")
    args = parser.parse_args()
    # CTest hands a generator expression's list of objects over as one argument, joined by ";".
    args.common, args.avx512 = ([path for joined in paths for path in joined.split(";") if path]
                                for paths in (args.common, args.avx512))
    failures = []
    for path in args.common:
        found = avx512_instructions(args.objdump, path)
        if found:
            failures.append("%s holds %d AVX-512 instructions, the first: %s" % (path, len(found), found[0]))
    if not any(avx512_instructions(args.objdump, path) for path in args.avx512):
        failures.append("the AVX-512 objects hold no AVX-512 instruction that the check finds")
    # The Itanium C++ ABI's mangled names of the namespace's functions and data begin so.
    own = "_ZN%d%s" % (len(args.namespace), args.namespace)
    for path in args.avx512:
        # AddressSanitizer gives the table an indicator of its own, __odr_asan.TABLE; an object
        # with unwinding tables may hold DW.ref.__gxx_personality_v0, the address of the C++
        # runtime's personality routine, which is data and the same in every object.
        allowed = (args.table, "__odr_asan." + args.table, "DW.ref.__gxx_personality_v0")
        shared = [name for name in linked_symbols(args.nm, path) if name not in allowed and not name.startswith(own)]
        if shared:
            failures.append("%s defines symbols for the linker besides %s: %s" % (path, args.table, " ".join(shared)))
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("passed: no AVX-512 instruction in %d common objects, some in %d of the AVX-512 kernel" % (
            len(args.common), len(args.avx512)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
