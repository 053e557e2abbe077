#!/usr/bin/env python3
"""Exact cumulative binomials with math.comb and fractions, as the sampling tests compare them.

usage: binomial_reference.py
Reads lines from stdin:  "cdf k n p"  -> P(X <= k) for X ~ Binomial(n, p)
                         "size risk eer tdr" -> the smallest n in 1..10000 with
                             P(X <= k(n)) <= risk, k(n) = n*eer + 0.5 rounded half to even; else 10001
and prints one number per line.
"""
import math
import sys
from fractions import Fraction


def cdf(k, n, p):
    if k < 0:
        return Fraction(0)
    if k >= n:
        return Fraction(1)
    q = 1 - p
    return sum(Fraction(math.comb(n, i)) * p**i * q**(n - i) for i in range(k + 1))


def expected(n, eer):
    # round() rounds halves to even, as the program's rounding does.
    return round(n * eer + 0.5)


def size(risk, eer, tdr):
    p = Fraction(tdr)
    for n in range(1, 10001):
        if cdf(expected(n, eer), n, p) <= Fraction(risk):
            return n
    return 10001


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    if parts[0] == "cdf":
        k, n, p = int(parts[1]), int(parts[2]), Fraction(parts[3])
        print(repr(float(cdf(k, n, p))))
    elif parts[0] == "size":
        print(size(float(parts[1]), float(parts[2]), float(parts[3])))
