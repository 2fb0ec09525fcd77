// Helpers shared by the pages of the web client.
var Jade = (function () {
  'use strict';
  var J = {};

  // A cookie that page scripts may read (ID and Rnd are HttpOnly and never show up here).
  J.cookie = function (name) {
    var parts = document.cookie ? document.cookie.split('; ') : [];
    for (var i = 0; i < parts.length; i++) {
      var eq = parts[i].indexOf('=');
      if (parts[i].substring(0, eq) === name) return parts[i].substring(eq + 1);
    }
    return '';
  };

  J.esc = function (text) {
    return String(text == null ? '' : text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  };

  J.el = function (id) { return document.getElementById(id); };

  // Percent-escaped bytes of a query. A URL built by a GB2312 page of the server carries
  // GBK bytes, one built by our own UTF-8 pages UTF-8 bytes: try UTF-8 strictly, else GBK.
  J.decodeQuery = function (text) {
    var bytes = [];
    for (var i = 0; i < text.length; i++) {
      var ch = text.charAt(i);
      if (ch === '%' && /^[0-9a-fA-F]{2}$/.test(text.substr(i + 1, 2))) {
        bytes.push(parseInt(text.substr(i + 1, 2), 16));
        i += 2;
      } else {
        var utf8 = unescape(encodeURIComponent(ch));
        for (var k = 0; k < utf8.length; k++) bytes.push(utf8.charCodeAt(k));
      }
    }
    var data = new Uint8Array(bytes);
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(data);
    } catch (e) {
      return new TextDecoder('gb18030').decode(data);
    }
  };

  // Texts from the room carry HTML written by the server (bold, fonts, marquees, tables of
  // the status sheet, dice pictures). Player texts reach us with "<" already turned into "[",
  // but whatever arrives is reduced to harmless markup before it is shown. Embedded scripts
  // are never run: their text goes to onScript, which looks for the calls it knows.
  var TAGS = ('B STRONG I EM U S STRIKE SMALL BIG SUP SUB FONT BR P DIV SPAN CENTER HR MARQUEE IMG A ' +
              'TABLE THEAD TBODY TFOOT TR TD TH CAPTION UL OL LI BLOCKQUOTE PRE H1 H2 H3 H4 H5 H6').split(' ');
  var DROP = 'SCRIPT STYLE IFRAME FRAME FRAMESET OBJECT EMBED FORM INPUT BUTTON TEXTAREA SELECT LINK META BASE SVG MATH TEMPLATE'.split(' ');
  var ATTRS = ('color size face align valign width height border bordercolor bgcolor cellpadding cellspacing ' +
               'colspan rowspan src href title alt class data-name style behavior direction scrollamount ' +
               'scrolldelay loop nowrap').split(' ');

  function isAllowed(list, name) { return list.indexOf(name) >= 0; }

  function cleanTree(node, onScript) {
    var kids = Array.prototype.slice.call(node.childNodes);
    for (var i = 0; i < kids.length; i++) {
      var k = kids[i];
      if (k.nodeType === 3) continue;
      if (k.nodeType !== 1) { node.removeChild(k); continue; }
      var tag = k.tagName.toUpperCase();
      if (tag === 'SCRIPT' && onScript) onScript(k.textContent);
      if (isAllowed(DROP, tag)) { node.removeChild(k); continue; }
      if (!isAllowed(TAGS, tag)) {
        cleanTree(k, onScript);
        while (k.firstChild) node.insertBefore(k.firstChild, k);
        node.removeChild(k);
        continue;
      }
      var attrs = Array.prototype.slice.call(k.attributes);
      for (var a = 0; a < attrs.length; a++) {
        var name = attrs[a].name.toLowerCase(), value = attrs[a].value;
        var bad = !isAllowed(ATTRS, name) ||
                  ((name === 'src' || name === 'href') && !/^(https?:\/\/|[\w\-.\/?=&%]*$)/i.test(value)) ||
                  (name === 'style' && /url\s*\(|expression|position|javascript|@import/i.test(value));
        if (bad) k.removeAttribute(attrs[a].name);
      }
      if (tag === 'A') { k.setAttribute('target', '_blank'); k.setAttribute('rel', 'noopener'); }
      cleanTree(k, onScript);
    }
  }

  J.sanitize = function (html, onScript) {
    var t = document.createElement('template');
    t.innerHTML = html;
    cleanTree(t.content, onScript);
    return t.content;
  };

  // Faces are numbered by the server ("1" for players, "01" for guests); any value a player
  // stored that we have no picture for shows the first face.
  var FACES = ['01'];
  for (var f = 1; f <= 16; f++) FACES.push(String(f));
  J.faces = FACES;
  J.faceSrc = function (face) {
    face = String(face == null ? '' : face).replace(/^\s+|\s+$/g, '');
    return 'img/face/' + (isAllowed(FACES, face) ? face : '1') + '.png';
  };

  // A message page of the server shown in one of our frames: its icon letters become
  // pictures and its "关闭" button closes our dialog instead of the window ("返回" too,
  // when onBack is given).
  J.adoptMessagePage = function (win, onClose, onBack) {
    var info = { kind: '', title: '', text: '' };
    try {
      var doc = win.document;
      var icon = doc.querySelector('font[face="Wingdings"]');
      if (!icon) return info;
      var ok = icon.textContent.replace(/\s/g, '') === 'J';
      info.kind = ok ? 'ok' : 'no';
      icon.className = 'msg-icon';
      icon.innerHTML = '<img src="img/' + (ok ? 'seal-ok' : 'seal-no') + '.png" width="48" height="48" alt="">';
      var title = doc.querySelector('font[color="FFFFFF"]');
      // The page's title starts with a "¤" the old pages used as a bullet: not ours.
      if (title) title.textContent = info.title = title.textContent.replace(/^\s*¤/, '');
      var text = doc.querySelector('td[width="269"]');
      if (text) info.text = text.textContent;
      if (onClose) win.close = onClose;
      if (onBack) {
        var buttons = doc.querySelectorAll('input[type=button]');
        for (var b = 0; b < buttons.length; b++) buttons[b].onclick = onBack;
      }
    } catch (e) { /* not one of ours */ }
    return info;
  };

  // On a phone the on-screen keyboard may cover the page without resizing it; the visible
  // part's height and top go to the style sheet (--vvh, --vvtop), which sizes the page to it
  // on narrow screens, so what sits at the bottom stays above the keyboard. Zoomed in, the
  // page keeps its own height.
  J.followViewport = function () {
    var vv = window.visualViewport;
    if (!vv) return;
    var fit = function () {
      var root = document.documentElement.style;
      if (Math.abs(vv.scale - 1) > 0.01) {
        root.removeProperty('--vvh');
        root.removeProperty('--vvtop');
        return;
      }
      root.setProperty('--vvh', Math.round(vv.height) + 'px');
      root.setProperty('--vvtop', Math.round(vv.offsetTop) + 'px');
    };
    vv.addEventListener('resize', fit);
    vv.addEventListener('scroll', fit);
    fit();
  };

  // Drawers of a narrow screen: the body's class opens one (the style sheet slides it in),
  // its button says whether it is open, and the shade or Escape closes it.
  J.drawers = function (list) {
    var shade = document.getElementById('shade');
    var set = function (which, open) {
      list.forEach(function (d) {
        var on = d.cls === which && open;
        document.body.classList.toggle(d.cls, on);
        var b = document.getElementById(d.button);
        if (b) b.setAttribute('aria-expanded', String(on));
      });
    };
    list.forEach(function (d) {
      var b = document.getElementById(d.button);
      if (b) b.addEventListener('click', function () { set(d.cls, !document.body.classList.contains(d.cls)); });
    });
    if (shade) shade.addEventListener('click', function () { set('', false); });
    document.addEventListener('keydown', function (ev) { if (ev.key === 'Escape') set('', false); });
    return { close: function () { set('', false); } };
  };

  // The address of this page's port + offset, in the page's own scheme and host name (behind
  // an HTTPS proxy the ports are the proxy's, and a port left out is the scheme's own).
  J.origin = function (offset) {
    var port = Number(location.port || (location.protocol === 'https:' ? 443 : 80));
    return location.protocol + '//' + location.hostname + ':' + (port + offset);
  };

  // Room k listens on the game port + k; the list of rooms is rooms.js.
  J.roomIndex = function (name) {
    var rooms = window.JadeRooms || [];
    for (var i = 0; i < rooms.length; i++) if (rooms[i].name === name) return i;
    return -1;
  };

  // What the player's acts cost and where he stands (Costs.xsl of the game port): the
  // settings' fees and penalties, and the standing of the logged-in player (me, else null).
  J.costs = function () {
    return fetch('Costs.xsl', { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) { return r.arrayBuffer(); })
      .then(function (buf) { return JSON.parse(new TextDecoder('gb18030').decode(buf)); });
  };

  // A question in the page: the title, a line per point (empty ones left out), and two
  // buttons. Resolves true for the first, false for 取消, Escape or a click beside it.
  J.ask = function (title, lines, yes) {
    return new Promise(function (resolve) {
      var shade = document.createElement('div');
      shade.className = 'ask-shade';
      shade.innerHTML = '<div class="ask" role="alertdialog" aria-modal="true" aria-labelledby="askTitle">' +
        '<b id="askTitle" class="ask-title">' + J.esc(title) + '</b><ul>' +
        lines.filter(Boolean).map(function (l) { return '<li>' + J.esc(l) + '</li>'; }).join('') + '</ul>' +
        '<p class="ask-buttons"><button type="button" class="primary" data-yes>' + J.esc(yes || '确定') + '</button> ' +
        '<button type="button" class="ghost" data-no>取消</button></p></div>';
      var done = function (answer) {
        document.removeEventListener('keydown', onKey, true);
        shade.remove();
        resolve(answer);
      };
      var onKey = function (ev) { if (ev.key === 'Escape') { ev.stopPropagation(); done(false); } };
      shade.addEventListener('click', function (ev) {
        if (ev.target.hasAttribute('data-yes')) done(true);
        else if (ev.target.hasAttribute('data-no') || ev.target === shade) done(false);
      });
      document.addEventListener('keydown', onKey, true);
      document.body.appendChild(shade);
      shade.querySelector('[data-no]').focus();
    });
  };

  return J;
}());
