"""The road of an EPUB book in the real program on a desktop (run through with-desktop.sh):
the sample library's EPUB opens from its volume, shows its text in place of the loading
page, pages down, closes with "Mark && Exit" and reopens at the same place, as an HTML book
does (reader_window.py, whose steps this runs on another volume).
"""

import reader_window

reader_window.VOLUME = "Serials"
reader_window.BOOKS = {"The Night Ferry": "Ines Harrow - The Night Ferry.epub"}

if __name__ == "__main__":
    reader_window.main()
