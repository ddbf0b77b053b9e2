"""Velm: Python bindings of the Velm GIS core library.

The bindings live in the extension module `velm._core`; import names from there:

    from velm._core import VlmPointXY, vlmDoubleNear
"""
