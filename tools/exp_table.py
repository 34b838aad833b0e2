#!/usr/bin/env python3
"""Writes src/model/exp_table.h, the table of 2^(j/256), j = 0..255, for the exponential
in src/model/numeric.h: each power as three doubles whose exact sum is within 2^-106 of
it, the first two the 26-bit and 27-bit halves of its nearest double (the split that an
exact product needs) and the third the rest; and ln 2 / 256 in three parts for the
argument reduction. Decimal arithmetic at 60 digits, then Python's correctly rounded
float().

    tools/exp_table.py > src/model/exp_table.h
"""
import math
from decimal import Decimal, getcontext

getcontext().prec = 60
LN2 = Decimal(2).ln()


def split(v):
    """The 26-bit high half of a double and the 27-bit rest (Veltkamp's split)."""
    c = 134217729.0 * v
    hi = c - (c - v)
    return hi, v - hi


def main():
    step = LN2 / 256
    # The first part with 34 significant bits, so that k times it is exact for |k| < 2^19.
    m, e = math.frexp(float(step))
    first = math.ldexp(round(m * 2**34), e - 34)
    second = float(step - Decimal(first))
    third = float(step - Decimal(first) - Decimal(second))
    inverse = float(256 / LN2)
    print("#pragma once")
    print()
    print("// Written by tools/exp_table.py; do not edit.")
    print()
    print("namespace micropinch::exp_table {")
    print()
    print(f"inline constexpr double kInverseStep = {inverse.hex()};  // 256 / ln 2")
    print("// ln 2 / 256 = kStep1 + kStep2 + kStep3, kStep1 with 34 significant bits.")
    print(f"inline constexpr double kStep1 = {first.hex()};")
    print(f"inline constexpr double kStep2 = {second.hex()};")
    print(f"inline constexpr double kStep3 = {third.hex()};")
    print()
    print("// 2^(j/256) = high + low + tail, high + low its nearest double.")
    print("struct TwoPower {")
    print("  double high, low, tail;")
    print("};")
    print("inline constexpr TwoPower kTwoPowers[256] = {")
    for j in range(256):
        value = (LN2 * j / 256).exp()
        nearest = float(value)
        hi, lo = split(nearest)
        assert hi + lo == nearest
        tail = float(value - Decimal(nearest))
        assert abs(Decimal(nearest) + Decimal(tail) - value) < Decimal(2) ** -106
        print(f"    {{{hi.hex()}, {lo.hex()}, {tail.hex()}}},")
    print("};")
    print()
    print("}  // namespace micropinch::exp_table")


main()
