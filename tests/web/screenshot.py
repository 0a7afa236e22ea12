# SPDX-License-Identifier: MIT
"""Takes docs/web.png: the page in headless Chromium, paused in the main part.

    screenshot.py SITE_DIR OUT.png [RETRACE]      (make web-screenshot)
"""
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webpage  # noqa: E402

site, out = sys.argv[1], sys.argv[2]
retrace = int(sys.argv[3]) if len(sys.argv) > 3 else 2400
server = webpage.Server(site)
try:
    with webpage.ChromiumPage(width=760, height=560) as page:
        page.set_viewport(760, 560)
        page.open(server.url("?ideal&frames=%d" % retrace))
        page.wait_for("v.frame === %d" % retrace)
        shot = page.call("Page.captureScreenshot", format="png")
        with open(out, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        page.evaluate("vz.go()")
finally:
    server.close()
print("web: wrote " + out)
