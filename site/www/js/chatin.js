// The input frame I of a room: talk and commands go out one at a time through the forms
// send and cmd into the hidden frame H of the room page.
(function () {
  'use strict';

  // The room refuses a line that follows the last one (or the opening of the stream)
  // within 3 s ("输入太快"); lines typed faster wait their turn here instead.
  var GAP = 3200;
  var ANSWER_TIMEOUT = 15000;
  // Commands whose one argument is free text that may hold blanks.
  var WHOLE_TEXT = ['主题', 'TITLE', '叫喊', 'act', 'S', '点歌', '送礼', '通告', '警告', 'WARN', '踢出', '拘留', '禁闭', '逮捕',
                    '刑拘', '炸弹'];
  // Actions of the action list that are aimed at nobody in particular.
  var UNAIMED = ['坐庄', '下注', '开宝', '赛马', '比武', '出招', '认输', '发钱', '保护', '封IP', '列IP', '解IP', '私聊',
                 '设置', '通告', '解穴', '狩猎', '钓鱼', '收竿', '捡起', '吃', '装备', '拍卖', '竞买', '宴请', '赴宴',
                 '购买', '存钱', '取钱', '采集', 'act', '回答', 'S', '主题', 'T', '换名', '陷阱', '出题', '隐身', '现身'];

  var room = null;
  var queue = [];
  var inflight = false, disabled = false;
  var readyAt = Date.now() + GAP;
  var timer = null, answerTimer = null;

  var $ = function (id) { return document.getElementById(id); };

  // On a narrow screen the setup row folds behind 工具 and the frame takes the height of
  // what shows, so the line to type in is never cut off.
  var narrow = window.matchMedia ? window.matchMedia('(max-width: 600px)') : null;

  function fitFrame() {
    var frame = window.frameElement;
    if (!frame) return;
    var h = narrow && narrow.matches ? Math.ceil($('ui').getBoundingClientRect().height) + 'px' : '';
    if (frame.style.height !== h) frame.style.height = h;
  }

  function fold(folded) {
    $('ui').classList.toggle('more', !folded);
    $('moreBtn').setAttribute('aria-expanded', String(!folded));
    fitFrame();
  }

  function target() {
    var t = $('target').value;
    return t || '大家';
  }

  // "/word arg ..." becomes the command word a, the first argument b, the rest c, and the
  // target d: the person picked in the list, or a word written as @name.
  function commandLine(word, rest) {
    var args = rest.split(/\s+/).filter(Boolean);
    var d = '';
    args = args.filter(function (a) {
      if (a.charAt(0) === '@' && a.length > 1) { d = a.substring(1); return false; }
      return true;
    });
    if (!d && target() !== '大家') d = target();
    if (word === '清屏') { room.clearScreen(); return; }
    if (word === '帮助' || word === 'help' || word === '?') { room.help(); return; }
    if (WHOLE_TEXT.indexOf(word) >= 0) {
      command(word, args.join(' '), '', d);
    } else {
      var b = args[0] || '', c = args.slice(1).join(' ');
      askFirst(word, b, c, d, function () { command(word, b, c, d); });
    }
  }

  // Commands that cost silver, goods or experience ask in the room page before the first
  // of their kind goes out of this window, naming the figures of the line itself.
  var amount = function (c, low, high) { return Math.min(Math.max(parseInt(c, 10) || low, low), high); };
  var COSTLY = {
    发钱: function (b, c) {
      return ['每个领到的人 ' + amount(c, 100, 10000) + ' 两（数目在 100 到 10000 之间），从你的存款里扣：人数 × 每人的数目。'];
    },
    传授: function (b, c, d) {
      return b === '武功' ? null : ['把 ' + (c || '10') + ' 点' + (b || '内力') + '传给' + (d || '对方') + '：从你身上扣掉，要不回来。'];
    },
    赠送: function (b, c, d) {
      var stuff = /^(神豆|银两|肉干|玄冰|矿石|药材|木材)$/.test(b) ? (c || '?') + ' ' + b : '物品 ' + (c || '?');
      return ['把' + stuff + '送给' + (d || '对方') + '：送出去就归他了。'];
    },
    坐庄: function (b, c) { return ['坐庄押下 ' + (c || '?') + ' 两：赔给赢家的从你身上出。']; },
    下注: function (b, c) { return ['下注 ' + (c || '?') + ' 两：输了就归庄家。']; },
    赛马: function (b, c) { return ['押 ' + (c || '?') + ' 两在 ' + (b || '?') + ' 号马上：输了就没了。']; }
  };
  COSTLY.分钱 = COSTLY.发钱;
  var agreed = {};

  function askFirst(word, b, c, d, go) {
    var lines = COSTLY[word] && !agreed[word] ? COSTLY[word](b, c, d) : null;
    if (!lines || !parent.Jade) { go(); return; }
    lines.push('同意后，本窗口里再' + word + '就不再问了。');
    parent.Jade.ask(word + '？', lines, '确定' + word).then(function (yes) {
      if (!yes) return;
      agreed[word] = true;
      go();
    });
  }

  function command(a, b, c, d) {
    if (disabled) return;
    queue.push({ form: 'cmd', fields: { l: 'C', a: a, b: b || '', c: c || '', d: d || '' } });
    pump();
  }

  function say() {
    var box = $('text');
    var text = box.value.replace(/^\s+|\s+$/g, '');
    if (!text || disabled) return;
    box.value = '';
    var m = /^\/\s*(\S+)\s*([\s\S]*)$/.exec(text);
    if (m) {
      commandLine(m[1], m[2]);
    } else {
      // Whispering needs someone to whisper to.
      if (target() === '大家') $('priv').checked = false;
      queue.push({ form: 'send', fields: {
        l: 'S', w: $('priv').checked ? '1' : '', t: target(), s: text,
        c: $('colour').value, f: $('manner').value, i: $('pic').value } });
      pump();
    }
    box.focus();
  }

  function pump() {
    clearTimeout(timer);
    if (disabled) { queue = []; show(); return; }
    if (inflight || !queue.length) { show(); return; }
    var wait = readyAt - Date.now();
    if (wait > 0 || !room.connected()) {
      timer = setTimeout(pump, Math.max(50, Math.min(wait, 250)));
      show();
      return;
    }
    var item = queue.shift();
    var form = document.forms[item.form];
    for (var name in item.fields) form.elements[name].value = item.fields[name];
    inflight = true;
    answerTimer = setTimeout(answered, ANSWER_TIMEOUT);
    form.submit();
    show();
  }

  // An answer has loaded into H (or ours never came): the room has taken a line, and the
  // next one may go after the gap.
  function answered() {
    inflight = false;
    clearTimeout(answerTimer);
    readyAt = Date.now() + GAP;
    pump();
  }

  function show() {
    var btn = $('sayBtn');
    if (!btn) return;
    var waiting = queue.length;
    var label = '发言';
    if (disabled) {
      label = '已离开';
    } else if (inflight) {
      label = '发送中';
    } else if (waiting) {
      var secs = Math.ceil((readyAt - Date.now()) / 1000);
      label = secs > 0 ? '稍候' + secs + '秒' : '发送中';
    }
    btn.textContent = label + (waiting ? '（' + waiting + '）' : '');
    btn.className = 'primary' + (waiting || inflight ? ' busy' : '');
  }

  function setUsers(names, me) {
    var sel = $('target');
    var keep = sel.value;
    var html = '<option value="大家">大家</option>';
    for (var i = 0; i < names.length; i++) {
      if (names[i] === me) continue;
      html += '<option value="' + Jade.esc(names[i]) + '">' + Jade.esc(names[i]) + '</option>';
    }
    sel.innerHTML = html;
    sel.value = names.indexOf(keep) >= 0 && keep !== me ? keep : '大家';
    if (sel.value === '大家') $('priv').checked = false;
  }

  function pickTarget(name, whisper) {
    var sel = $('target');
    if (name === room.myName()) return;
    for (var i = 0; i < sel.options.length; i++) {
      if (sel.options[i].value === name) {
        sel.value = name;
        if (whisper) $('priv').checked = true;
        $('text').focus();
        return;
      }
    }
  }

  function disable() {
    disabled = true;
    queue = [];
    var controls = document.querySelectorAll('#ui input, #ui select, #ui button');
    for (var i = 0; i < controls.length; i++) controls[i].disabled = true;
    show();
  }

  document.addEventListener('DOMContentLoaded', function () {
    room = parent.JadeRoom;
    $('ui').addEventListener('submit', function (ev) { ev.preventDefault(); say(); });
    $('saveBtn').addEventListener('click', function () { command('保存'); });
    $('stateBtn').addEventListener('click', function () { command('状态'); });
    // Hostile acts are aimed at the person picked in the list; the line is only prefilled,
    // so that the art or the share can be filled in before it goes.
    var prefill = function (line, anyone) {
      var box = $('text');
      if (!anyone && target() === '大家') {
        box.placeholder = '先在名单里点一个人，再按' + line.replace(/^\/(\S+).*$/, '$1');
      } else {
        box.value = line;
      }
      box.focus();
    };
    // 攻击 also offers the player's own arts (the room page asks the room for them).
    $('attackBtn').addEventListener('click', function () {
      prefill('/攻击 ');
      if (target() === '大家' || !room.pickArt) return;
      room.pickArt(function (id) {
        $('text').value = '/攻击 ' + id;
        $('text').focus();
      });
    });
    $('stealBtn').addEventListener('click', function () { prefill('/偷钱 30'); });
    // The other actions: the chosen line is prefilled too, so its arguments can be changed.
    $('actionSel').addEventListener('change', function () {
      var line = $('actionSel').value;
      var hint = $('actionSel').selectedOptions[0] && $('actionSel').selectedOptions[0].title;
      $('actionSel').selectedIndex = 0;
      if (hint && room.hint) room.hint(hint);  // what the command needs, in the message area
      // Of the looks only the one at a person needs someone picked.
      var word = line.replace(/^\/(\S+).*$/, '$1');
      var aimed = word === '观看' ? line === '/观看 个人' : UNAIMED.indexOf(word) < 0;
      if (line) prefill(line, !aimed);
    });
    $('exitBtn').addEventListener('click', function () { command('退出'); });
    $('moreBtn').addEventListener('click', function () { fold($('ui').classList.contains('more')); });
    // A tool used gives the room its space back.
    document.querySelector('#ui .tools').addEventListener('click', function (ev) {
      if (ev.target.closest('button')) fold(true);
    });
    window.addEventListener('resize', fitFrame);
    window.addEventListener('load', fitFrame);  // fonts may change the height
    $('clearBtn').addEventListener('click', function () { room.clearScreen(); });
    $('helpBtn').addEventListener('click', function () { room.help(); });
    $('target').addEventListener('change', function () {
      if ($('target').value === '大家') $('priv').checked = false;
    });
    room.attachInput({
      setUsers: setUsers,
      pickTarget: pickTarget,
      command: function (a, b) { command(a, b); },
      streamOpened: function () { readyAt = Date.now() + GAP; pump(); },
      answered: answered,
      disable: disable
    });
    show();
    fitFrame();
    $('text').focus();
  });
}());
