"""Loads the native module and reports the library's version and build."""

from norvex import core


def main() -> None:
    print(f"norvex {core.__version__} ({core.version.sha}), built {core.version.date():%Y-%m-%d %H:%M} UTC")


if __name__ == "__main__":
    main()
