"""norvex: read, check and work with SysML v2 and KerML models.

The native extension module :mod:`norvex.core` holds the whole API.
"""

from .core import __version__

__all__ = ["__version__"]
