"""Whole-program tests of VxUpdate under Wine: the pieces of the harness."""
