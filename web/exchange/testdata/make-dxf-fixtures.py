#!/usr/bin/python3
"""Writes the DXF fixtures of the reader tests with ezdxf (python3-ezdxf), an independent writer.

Run from this folder: /usr/bin/python3 make-dxf-fixtures.py. The .json files next to the
drawings hold what ezdxf itself computes of them (points on curves), the oracle of the tests.
"""
import json
import math

import ezdxf


def code_pages():
    # Release 12 in the Windows code page; characters outside it become \U+XXXX escapes.
    doc = ezdxf.new("R12")
    doc.header["$DWGCODEPAGE"] = "ANSI_1252"
    for name in ("Wände", "ΛΑΓΕΡ"):
        doc.layers.add(name)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Wände"})
    msp.add_line((0, 5), (10, 5), dxfattribs={"layer": "ΛΑΓΕΡ"})
    doc.saveas("ezdxf-r12-ansi1252.dxf")
    # Release 2004 in a Cyrillic code page.
    doc = ezdxf.new("R2004")
    doc.encoding = "cp1251"
    doc.layers.add("Стены")
    doc.modelspace().add_line((0, 0), (10, 0), dxfattribs={"layer": "Стены"})
    doc.saveas("ezdxf-r2004-ansi1251.dxf")


def paper_space():
    doc = ezdxf.new("R2000")
    doc.units = ezdxf.units.InsertUnits.Millimeters
    doc.layers.add("Wände")
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0), dxfattribs={"layer": "Wände"})
    msp.add_circle((50, 50), 10)
    sheet = doc.layout("Layout1")
    sheet.add_lwpolyline([(0, 0), (420, 0), (420, 297), (0, 297)], close=True)
    sheet.add_line((300, 0), (300, 40))
    sheet.add_text("Schriftfeld", dxfattribs={"height": 5}).set_placement((310, 20))
    doc.saveas("ezdxf-r2000-paper-space.dxf")


def object_coordinates():
    doc = ezdxf.new("R2000")
    doc.units = ezdxf.units.InsertUnits.Millimeters
    msp = doc.modelspace()
    tilted = (0.6, 0, 0.8)
    msp.add_polyline2d([(0, 0), (20, 0), (20, 10)], dxfattribs={"extrusion": tilted, "elevation": (0, 0, 5)})
    msp.add_lwpolyline([(0, 0), (20, 0), (20, 10)], dxfattribs={"extrusion": tilted})
    flat = msp.add_polyline2d([(0, 0), (20, 0), (20, 10)])
    mirrored = msp.add_ellipse((10, 5, 2), (4, 2, 0), 0.5, 0.3, 2.0, dxfattribs={"extrusion": (0, 0, -1)})
    whole = msp.add_ellipse((-5, 0), (0, 3), 0.25, dxfattribs={"extrusion": (0, 0, -1)})
    doc.saveas("ezdxf-r2000-ocs.dxf")
    samples = []
    for e in (mirrored, whole):
        start, end = e.dxf.start_param, e.dxf.end_param
        params = [start + (end - start) * i / 8 for i in range(9)]
        samples.append([list(v) for v in e.vertices(params)])
    points = {"polyline": [list(v) for v in flat.points()], "ellipses": samples}
    with open("ezdxf-r2000-ocs.points.json", "w") as f:
        json.dump(points, f, indent=1)


def units():
    doc = ezdxf.new("R2010")
    doc.units = ezdxf.units.InsertUnits.Microns
    doc.modelspace().add_line((0, 0), (1000, 0))
    doc.saveas("ezdxf-r2010-microns.dxf")


def blocks_only():
    doc = ezdxf.new("R2010")
    block = doc.blocks.new("SCHRAUBE")
    block.add_circle((0, 0), 3)
    msp = doc.modelspace()
    for i in range(6):
        msp.add_blockref("SCHRAUBE", (10 * i, 0))
    doc.saveas("ezdxf-r2010-blocks-only.dxf")


code_pages()
paper_space()
object_coordinates()
units()
blocks_only()
