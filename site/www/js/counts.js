// The number of players online, live: every element marked data-online shows it and is
// refreshed while the page is open. The count comes from Info.xsl?A=2, which sums the rooms
// at the moment it is asked (Count.js is as old as the server's last ten-minute tick).
(function () {
  'use strict';
  var EVERY_MS = 30000;

  function show(text) {
    var marks = document.querySelectorAll('[data-online]');
    for (var i = 0; i < marks.length; i++) marks[i].textContent = text;
  }

  function refresh() {
    fetch('Info.xsl?A=2', { cache: 'no-store' })
      .then(function (r) { return r.text(); })
      .then(function (t) {
        var m = /document\.write\('(\d+)'\)/.exec(t);
        show(m ? m[1] : '?');
      }, function () { show('?'); });
  }

  // Hidden pages skip their turns and catch up when they are shown again.
  function tick() { if (!document.hidden) refresh(); }

  document.addEventListener('DOMContentLoaded', function () {
    if (!document.querySelector('[data-online]')) return;
    refresh();
    setInterval(tick, EVERY_MS);
    document.addEventListener('visibilitychange', tick);
  });
}());
