// The front page: logging in, registering and the account services. Every form posts into
// the frame "answer"; what comes back is shown in a dialog, except a successful login, whose
// home page takes the whole window.
(function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var registering = null;
  var afterAnswer = null;  // what closing the answer dialog leads to

  function showTab(name) {
    var tabs = document.querySelectorAll('#tabs button');
    for (var i = 0; i < tabs.length; i++) tabs[i].classList.toggle('on', tabs[i].getAttribute('data-tab') === name);
    var panes = document.querySelectorAll('.pane');
    for (var k = 0; k < panes.length; k++) panes[k].classList.toggle('on', panes[k].getAttribute('data-pane') === name);
    var on = document.querySelector('#tabs button.on');
    if (on) $('tabsMore').textContent = on.textContent;
    foldTabs(true);
  }

  // On a narrow screen the services fold behind the one shown; its title opens the list.
  function foldTabs(folded) {
    $('tabsMore').parentNode.classList.toggle('tabs-open', !folded);
    $('tabsMore').setAttribute('aria-expanded', String(!folded));
  }

  function closeAnswer() {
    $('answerBox').hidden = true;
    $('answer').src = 'about:blank';
    var next = afterAnswer;
    afterAnswer = null;
    if (next) next();
  }

  // The form brought into view, its first empty field (or the one named) ready for typing.
  function bringUp(form, field) {
    form.scrollIntoView({ block: 'center' });
    var empty = field || Array.prototype.filter.call(form.querySelectorAll('input:not([type=hidden])'),
      function (i) { return !i.value; })[0];
    if (empty) empty.focus({ preventScroll: true });
  }

  function answerLoaded() {
    var win = $('answer').contentWindow;
    var path;
    try { path = win.location.pathname; } catch (e) { return; }
    if (win.location.href === 'about:blank' || /\/main\w*\.htm$/.test(path)) return;
    var info = Jade.adoptMessagePage(win, closeAnswer, closeAnswer);
    if (/MsgBox\.htm$/.test(path) && win.JadeMessage) info = win.JadeMessage(closeAnswer);
    $('answerBox').hidden = false;
    $('answerClose').focus();
    var id = /ID号为：\s*(\d+)/.exec(info.text || '');
    if (registering && info.kind === 'ok' && id) {
      // A new character: the login form is filled in but the password.
      $('loginId').value = id[1];
      $('loginName').value = registering;
      $('loginPwd').value = '';
      $('loginError').hidden = true;
      afterAnswer = function () { bringUp($('loginForm'), $('loginPwd')); };
    }
    registering = null;
  }

  function checkRegistration(ev) {
    var err = '';
    var name = $('regName').value.replace(/^\s+|\s+$/g, '');
    if (!/^[^\x00-\x7f]{2,5}$/.test(name)) err = '名字须是两到五个汉字。';
    else if (!$('regPwd').value) err = '请输入密码。';
    else if ($('regPwd').value !== $('regPwd2').value) err = '两次输入的密码不一样。';
    else if (!$('regProtect').value) err = '请填写密码保护，忘记密码时靠它找回。';
    $('regError').textContent = err;
    $('regError').hidden = !err;
    if (err) { ev.preventDefault(); return; }
    $('regName').value = name;
    registering = name;
  }

  // An empty number would enter as a guest: that has its own button, so the login form
  // asks for the number and points to the lost-number service instead.
  function checkLogin(ev) {
    var missing = !/\S/.test($('loginId').value);
    $('loginError').hidden = !missing;
    if (!missing) return;
    ev.preventDefault();
    $('loginId').focus();
  }

  function showLostNumber(ev) {
    ev.preventDefault();
    showTab('getid');
    bringUp($('getidForm'));
  }

  document.addEventListener('DOMContentLoaded', function () {
    $('tabs').addEventListener('click', function (ev) {
      var b = ev.target.closest('button[data-tab]');
      if (b) showTab(b.getAttribute('data-tab'));
    });
    $('tabsMore').addEventListener('click', function () {
      foldTabs($('tabsMore').parentNode.classList.contains('tabs-open'));
    });
    $('regForm').addEventListener('submit', checkRegistration);
    $('loginForm').addEventListener('submit', checkLogin);
    $('toGetId').addEventListener('click', showLostNumber);
    $('guestForm').addEventListener('submit', function () {
      document.forms.guest.Style.value = $('loginStyle').value;
    });
    $('answer').addEventListener('load', answerLoaded);
    $('answerClose').addEventListener('click', closeAnswer);
    document.addEventListener('keydown', function (ev) {
      if (ev.key === 'Escape' && !$('answerBox').hidden) closeAnswer();
    });
  });
}());
