"""Reading inputs and writing outputs of the tools: an output goes through a
temporary file and a rename, so that a failed run leaves no half file."""

import os


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    """Writes bytes, or text as UTF-8 with newline line ends."""
    if isinstance(data, str):
        data = data.encode("utf-8")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
