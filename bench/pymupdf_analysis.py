# PyMuPDF's side of the analysis benchmark: open, get_drawings, get_text("dict") and
# get_image_info on page 0, `runs` times; prints the median seconds of one.
#   python3 pymupdf_analysis.py file runs
import sys, time, fitz

path, runs = sys.argv[1], int(sys.argv[2])
times = []
for _ in range(runs):
    t = time.perf_counter()
    doc = fitz.open(path)
    page = doc[0]
    page.get_drawings()
    page.get_text("dict")
    page.get_image_info(xrefs=True)
    doc.close()
    times.append(time.perf_counter() - t)
times.sort()
print(times[len(times) // 2] if times else 0)
