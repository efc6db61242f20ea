"""Writing .npz files (numpy's format: a zip of .npy arrays) whose arrays grow part by part.

Each array's rows go to a file of raw bytes as they come; `finish` writes the zip from them, each
entry deflated (zlib level 1, as numpy.savez_compressed's entries are deflated) with a fixed time
stamp and fixed attributes, so the same arrays make the same bytes at any date (with the same zlib).
Windows overlap, so their arrays deflate well (about 14 times with the defaults). Memory holds one
block of the copy, not the arrays.
"""

import os
import shutil
import zipfile

import numpy as np

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
LEVEL = 1
COPY_BLOCK = 1 << 22


class GrowingNpz:
    def __init__(self, path: str, spill_folder: str):
        self.path = path
        self.spill_folder = spill_folder
        self.arrays = {}  # name: [dtype, shape after the first axis, rows, spill file]

    def append(self, arrays: dict) -> None:
        for name, array in arrays.items():
            array = np.ascontiguousarray(array)
            if name not in self.arrays:
                spill = open(os.path.join(self.spill_folder, f"{os.path.basename(self.path)}.{name}"), "wb")
                self.arrays[name] = [array.dtype, array.shape[1:], 0, spill]
            entry = self.arrays[name]
            if array.dtype != entry[0] or array.shape[1:] != entry[1]:
                raise ValueError(f"{name}: {array.dtype}{array.shape[1:]} after {entry[0]}{entry[1]}")
            entry[3].write(array.tobytes())
            entry[2] += array.shape[0]

    def finish(self) -> None:
        temporary = self.path + ".tmp"
        try:
            self.write_zip(temporary)
            os.replace(temporary, self.path)
        finally:
            if os.path.exists(temporary):
                os.remove(temporary)

    def write_zip(self, temporary: str) -> None:
        with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED, allowZip64=True, compresslevel=LEVEL) as archive:
            for name, (dtype, tail, rows, spill) in self.arrays.items():
                spill.close()
                info = zipfile.ZipInfo(f"{name}.npy", date_time=FIXED_TIME)
                info.external_attr = 0o644 << 16
                info.create_system = 3
                info.compress_type = zipfile.ZIP_DEFLATED
                # An entry given as a ZipInfo takes its level from the ZipInfo (a private name up to 3.12).
                try:
                    info.compress_level = LEVEL
                except AttributeError:
                    info._compresslevel = LEVEL
                with archive.open(info, "w", force_zip64=True) as entry, open(spill.name, "rb") as source:
                    header = {"descr": np.lib.format.dtype_to_descr(dtype), "fortran_order": False,
                              "shape": (rows, *tail)}
                    np.lib.format.write_array_header_1_0(entry, header)
                    shutil.copyfileobj(source, entry, COPY_BLOCK)
                os.remove(spill.name)
