// Paperlane PDF viewer: the script of a converted site (index.html).
// The readable source of qv-pdf-viewer.min.js (scripts/minify-viewer.py
// makes that file from this one). Plain JavaScript without dependencies.
//
// The page elements carry the class "qv-pdf-page" and the ids
// "qv-pdf-page-<n>"; the element "qv-pdf-content" carries the largest page
// size in points ("qv-pdf-page-width", "qv-pdf-page-height").
var pdfViewer = (function () {
  "use strict";

  var ZOOM_STEP = 0.1;
  var ZOOM_MIN = 0.3;
  var ZOOM_MAX = 4.0;
  var FONT_STEP = 0.1;
  var FONT_MIN = 0.5;
  var FONT_MAX = 3.0;
  var SCHEME_KEY = "qv-pdf-color-scheme";

  var zoom = 1.0;
  var fontScale = 1.0;

  function byId(id) {
    return document.getElementById(id);
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  function rounded(value) {
    return Math.round(value * 100) / 100;
  }

  function applyZoom() {
    document.documentElement.style.setProperty("--qv-zoom", String(zoom));
  }

  // Every element with a font size of its own (spans and paragraphs) is
  // scaled from the size the page gave it.
  function applyFontScale() {
    var elements = document.querySelectorAll(".qv-pdf-page p, .qv-pdf-page span");
    for (var i = 0; i < elements.length; i++) {
      var element = elements[i];
      var original = element.getAttribute("data-qv-font-size");
      if (original === null) {
        original = element.style.fontSize || "";
        element.setAttribute("data-qv-font-size", original);
      }
      var match = /^([0-9.]+)rem$/.exec(original);
      if (match) {
        element.style.fontSize = (parseFloat(match[1]) * fontScale).toFixed(3) + "rem";
      } else if (fontScale !== 1.0) {
        element.style.fontSize = Math.round(fontScale * 100) + "%";
      } else {
        element.style.fontSize = original;
      }
    }
  }

  function setScheme(dark) {
    document.documentElement.classList.toggle("qv-dark", dark);
    try {
      window.localStorage.setItem(SCHEME_KEY, dark ? "dark" : "light");
    } catch (e) {
      // Pages opened from files may have no storage.
    }
  }

  function storedSchemeIsDark() {
    try {
      var stored = window.localStorage.getItem(SCHEME_KEY);
      if (stored) {
        return stored === "dark";
      }
    } catch (e) {
      // No storage: follow the system.
    }
    return !!(window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches);
  }

  // The print style asks for paper of the largest page's size.
  function updatePrintStyle() {
    var style = byId("qv-pdf-css-style-print");
    var content = byId("qv-pdf-content");
    if (!style || !content) {
      return;
    }
    var width = parseFloat(content.getAttribute("qv-pdf-page-width"));
    var height = parseFloat(content.getAttribute("qv-pdf-page-height"));
    if (width > 0 && height > 0) {
      style.textContent = "@media print { @page { size: " + width.toFixed(2) + "pt " + height.toFixed(2) +
        "pt; margin: 0; } body { margin: 0; padding: 0; } }";
    }
  }

  function selectThumbnail(pageId) {
    var items = document.querySelectorAll(".qv-pdf-panel-content-item-thumbnail");
    var number = pageId.replace("qv-pdf-page-", "");
    for (var i = 0; i < items.length; i++) {
      var selected = items[i].getAttribute("data-page-number") === number;
      items[i].classList.toggle("selected", selected);
      if (selected && items[i].scrollIntoView) {
        items[i].scrollIntoView({block: "nearest"});
      }
    }
  }

  var viewer = {
    zoom: function () {
      return zoom;
    },
    fontScale: function () {
      return fontScale;
    },
    togglePagePreview: function () {
      var panel = byId("qv-pdf-panel");
      if (!panel) {
        return;
      }
      var hidden = panel.classList.toggle("hidden");
      var frame = byId("qv-pdf-viewer");
      if (frame) {
        frame.classList.toggle("qv-panel-open", !hidden);
      }
    },
    zoomOut: function () {
      zoom = rounded(clamp(zoom - ZOOM_STEP, ZOOM_MIN, ZOOM_MAX));
      applyZoom();
    },
    resetZoom: function () {
      zoom = 1.0;
      applyZoom();
    },
    zoomIn: function () {
      zoom = rounded(clamp(zoom + ZOOM_STEP, ZOOM_MIN, ZOOM_MAX));
      applyZoom();
    },
    decreaseFontSize: function () {
      fontScale = rounded(clamp(fontScale - FONT_STEP, FONT_MIN, FONT_MAX));
      applyFontScale();
    },
    resetFontSize: function () {
      fontScale = 1.0;
      applyFontScale();
    },
    increaseFontSize: function () {
      fontScale = rounded(clamp(fontScale + FONT_STEP, FONT_MIN, FONT_MAX));
      applyFontScale();
    },
    scrollPDFToPreviewPageSelected: function (pageId) {
      var page = byId(pageId);
      if (!page) {
        return;
      }
      var navbar = byId("qv-pdf-navbar");
      var offset = navbar ? navbar.offsetHeight : 0;
      var top = page.getBoundingClientRect().top + window.pageYOffset - offset - 8;
      window.scrollTo(0, Math.max(0, top));
      selectThumbnail(pageId);
    },
    toggleColorScheme: function () {
      setScheme(!document.documentElement.classList.contains("qv-dark"));
    }
  };

  function start() {
    document.documentElement.classList.toggle("qv-dark", storedSchemeIsDark());
    var schemeButton = byId("qv-pdf-color-scheme");
    if (schemeButton) {
      schemeButton.addEventListener("click", viewer.toggleColorScheme);
    }
    updatePrintStyle();
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
  return viewer;
})();
