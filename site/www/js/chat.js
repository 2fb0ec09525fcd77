// The room page. The room's stream (hidden frame L) calls the functions below as
// parent.Name(...); the input frame I posts talk and commands into the hidden frame H,
// whose answers may call them too.
(function () {
  'use strict';

  var style = (/chat(\w*)\.htm/.exec(location.pathname) || [0, '1'])[1] || '1';
  var users = [];        // visitors in the order the room listed them
  var roomList = [];     // names of all rooms, from AddRoom
  var listing = false;   // between ClearUser and UserList: the first stream's roll call
  var roomName = '', myName = '';
  var streamURL = 'Connect.xsl';
  var stream = null;     // the iframe element of L
  var streamOpen = false, streamSeen = false, moving = false, hasLeft = false;
  var input = null;      // what the input frame offers once it is loaded
  var MAX_LINES = 600;
  var drawers = null;    // the list of people as a drawer, on a narrow screen

  var $ = function (id) { return document.getElementById(id); };

  // ---------------------------------------------------------------- the message area

  function scrolledToEnd(box) { return box.scrollHeight - box.scrollTop - box.clientHeight < 40; }

  function append(node) {
    var box = $('say');
    var follow = scrolledToEnd(box);
    box.appendChild(node);
    while (box.childNodes.length > MAX_LINES) box.removeChild(box.firstChild);
    if (follow) box.scrollTop = box.scrollHeight;
  }

  function nameHtml(name) {
    if (!name) return '';
    var cls = name === myName ? 'nm me' : 'nm';
    return '<span class="' + cls + '" data-name="' + Jade.esc(name) + '">' + Jade.esc(name) + '</span>';
  }

  function timeHtml(time) { return time ? '<span class="tm">' + Jade.esc(time) + '</span>' : ''; }

  // Pictures the server names in the eighth value of a line (and the talk pictures).
  var PICTURES = /^(msg\.gif|sz\.gif|horse\.gif|eye\.jpg|d[1-6]\.gif|e[1-9]\.gif)$/;

  // What class of line a kind word makes: the colours of the message area follow it.
  function lineClass(kind, speaker) {
    if (kind === '') return 'talk';
    if (kind === '私聊') return 'private';
    if (/^(提示|错误|断开)$/.test(kind)) return 'notice';
    if (/^(系统|广告|通告|出题|答题|主题| )$/.test(kind)) return 'system';
    if (/^(保存)$/.test(kind)) return 'save';
    if (/^(攻击|比武|偷钱|踢出|逮捕|拘留|禁闭|刑拘|捉贼|点穴|解穴|下毒|投毒|投掷|暗器|火器|掉陷|踩雷|陷阱|自杀|挑战|应战|狩猎|打猎|炸弹)$/.test(kind)) return 'fight';
    return speaker ? 'act' : 'event';
  }

  function colourStyle(colour) {
    return /^#?[0-9A-Za-z]{1,20}$/.test(colour || '') ? ' style="color:' + colour + '"' : '';
  }

  // Names removed by a command come as parent.DelUser('name') inside the line's text.
  function delUserCalls(script, found) {
    var re = /DelUser\(\s*(?:\\?["'])(.*?)(?:\\?["'])\s*\)/g, m;
    while ((m = re.exec(script))) found.push(m[1]);
  }

  window.ShowSay = function (colour, kind, speaker, qualifier, target, text, time, extra) {
    kind = kind == null ? '' : String(kind);
    speaker = speaker || '';
    target = target || '';
    text = String(text == null ? '' : text).replace(/IMGURL/g, 'img');
    var withNames = text.split('%1').join(nameHtml(speaker)).split('%2').join(nameHtml(target));
    var cls = lineClass(kind, speaker);
    var head = timeHtml(time);
    if (extra && PICTURES.test(extra)) head += '<img class="pic" src="img/' + extra + '" alt="">';
    var body;
    var tgt = target && target !== '大家' ? nameHtml(target) : '<span class="all">大家</span>';
    if (cls === 'talk') {
      body = nameHtml(speaker) + Jade.esc(qualifier || '') + '对' + tgt + '说：';
    } else if (cls === 'private') {
      body = '<span class="kind">私聊</span>' + nameHtml(speaker) + Jade.esc(qualifier || '') + '悄悄地对' + tgt + '说：';
    } else {
      body = '<span class="kind">' + Jade.esc(kind.replace(/^\s+|\s+$/g, '') || '消息') + '</span>';
      // An emote reads as a sentence about its actor; other lines name the speaker first.
      if (speaker && text.indexOf('%1') < 0) body += nameHtml(speaker) + (kind === '动作' ? '' : '：');
    }
    var line = document.createElement('div');
    line.className = 'line ' + cls + (myName && target === myName && speaker !== myName ? ' to-me' : '');
    line.innerHTML = head + body;
    var removed = [];
    var said = document.createElement('span');
    said.className = 'text';
    if (colourStyle(colour)) said.style.color = colour;
    said.appendChild(Jade.sanitize(withNames, function (script) { delUserCalls(script, removed); }));
    line.appendChild(said);
    append(line);
    for (var i = 0; i < removed.length; i++) window.DelUser(removed[i]);
  };

  // Notices, the status sheet and lists sent as HTML blocks.
  window.wb1 = function (html) {
    var block = document.createElement('div');
    block.className = 'line block';
    block.appendChild(Jade.sanitize(String(html == null ? '' : html).replace(/IMGURL/g, 'img')));
    append(block);
  };

  function presence(cls, html, time) {
    var line = document.createElement('div');
    line.className = 'line presence ' + cls;
    line.innerHTML = timeHtml(time) + html;
    append(line);
  }

  // ---------------------------------------------------------------- the user list

  function find(name) {
    for (var i = 0; i < users.length; i++) if (users[i].name === name) return i;
    return -1;
  }

  function remove(name) {
    var i = find(name);
    if (i >= 0) users.splice(i, 1);
    return i >= 0;
  }

  function renderUsers() {
    var ul = $('users');
    if (!ul) return;
    var html = '';
    for (var i = 0; i < users.length; i++) {
      var u = users[i];
      var tags = [];
      if (u.sect && u.sect !== '无') tags.push(Jade.esc(u.sect) + (u.identity && u.identity !== '无' ? '·' + Jade.esc(u.identity) : ''));
      if (u.status && u.status !== '0') tags.push('<span class="status">' + Jade.esc(u.status) + '</span>');
      html += '<li class="user' + (u.name === myName ? ' me' : '') + (u.member ? ' member' : '') +
              '" data-name="' + Jade.esc(u.name) + '" title="' + Jade.esc(userTitle(u)) + '">' +
              '<img class="face" src="' + Jade.faceSrc(u.face) + '" alt="">' +
              '<span class="who"><span class="uname">' + Jade.esc(u.name) + '</span>' +
              (u.member ? '<span class="vip" title="会员">★</span>' : '') +
              '<span class="sex ' + (u.sex === '女' ? 'f' : 'm') + '">' + (u.sex === '女' ? '女' : '男') + '</span>' +
              '<small>' + tags.join(' ') + '</small><small class="more">' + Jade.esc(userMore(u)) + '</small></span></li>';
    }
    ul.innerHTML = html;
    $('count').textContent = String(users.length);
    if ($('usersCount')) $('usersCount').textContent = String(users.length);
    if (input) input.setUsers(users.map(function (u) { return u.name; }), myName);
  }

  // What the title tells on hovering, for screens that cannot hover.
  function userMore(u) {
    return '伴侣:' + (u.spouse || '无') + ' 师傅:' + (u.master || '无') + ' 江湖年龄:' + u.age + '天';
  }

  function userTitle(u) {
    return u.name + '  性别:' + u.sex + '  门派:' + (u.sect || '无') + '  身份:' + (u.identity || '无') +
           '\n伴侣:' + (u.spouse || '无') + '  师傅:' + (u.master || '无') + '  江湖年龄:' + u.age + '天' +
           (u.member ? '  会员' : '');
  }

  window.ClearUser = function () {
    users = [];
    roomList = [];
    listing = true;
    renderUsers();
  };

  window.AddRoom = function (name) {
    if (roomList.indexOf(name) < 0) roomList.push(name);
    renderRooms();
  };

  window.AddUser = function (name, sex, sect, identity, spouse, master, age, face, ninth, member, from) {
    var known = remove(name);
    var u = { name: String(name), sex: sex, sect: sect, identity: identity, spouse: spouse, master: master,
              age: age, face: face, status: listing ? ninth : '0', member: member === true || member === 'true' };
    users.push(u);
    renderUsers();
    if (listing || known) return;
    if (from) {
      presence('come', nameHtml(u.name) + '从' + Jade.esc(from) + '来到了' + Jade.esc(roomName || '本室') + '。', ninth);
    } else {
      presence('come', nameHtml(u.name) + '走进了' + Jade.esc(roomName || '本室') + '。', ninth);
    }
  };

  window.UserList = function () {
    listing = false;
    renderUsers();
  };

  window.DelUser = function (name) {
    if (remove(name)) renderUsers();
  };

  window.UserLeave = function (name, time) {
    if (remove(name)) renderUsers();
    presence('go', nameHtml(name) + '离开了' + Jade.esc(roomName || '本室') + '。', time);
  };

  window.UserDisconnect = function (name, time) {
    if (remove(name)) renderUsers();
    presence('go', nameHtml(name) + '掉线了。', time);
  };

  window.UserChangeRoom = function (name, time, target) {
    if (remove(name)) renderUsers();
    presence('go', nameHtml(name) + '去了' + Jade.esc(target) + '。', time);
    // For oneself the answer to 换房 carries the new room's port and the new slot's cookie;
    // the page moves when that answer arrives (ConnURL below).
    if (name === myName) setLink('moving', '正在前往' + target + '…');
  };

  window.ChangeName = function (oldName, newName, time) {
    var i = find(oldName);
    if (i >= 0) users[i].name = String(newName);
    if (oldName === myName) myName = String(newName);
    renderUsers();
    presence('event', nameHtml(oldName) + '改名为' + nameHtml(newName) + '。', time);
  };

  window.SetUser = function (name, status, time) {
    var i = find(name);
    if (i >= 0) users[i].status = status;
    renderUsers();
    presence('event', nameHtml(name) + '的状态：' + Jade.esc(status === '0' || status === '' ? '在线' : status), time);
  };

  // The quiz: a question in double quotes, or nothing when it is answered.
  window.DB = function (question) {
    var q = $('quiz');
    if (!q) return;
    if (question) {
      q.innerHTML = '';
      q.appendChild(Jade.sanitize(String(question)));
      q.hidden = false;
    } else {
      q.hidden = true;
    }
  };

  // Sent at the start of every stream: the room is on the line again.
  var welcomed = false;
  window.MainBody = function () {
    streamOpen = streamSeen = everOpen = true;
    setLink('on', '已连接');
    if (!welcomed) {
      welcomed = true;
      presence('hint', '欢迎来到' + Jade.esc(roomName || '本室') + '。在下面的框里打字、按回车就能说话；' +
               '点名单上的名字可以单独对他说；“帮助”里有命令一览。');
    }
  };

  window.MyBody = function () {
    renderUsers();
    if (input) input.streamOpened();
  };

  function showRoomName() {
    $('roomName').textContent = roomName;
    document.title = roomName + ' - jade 江湖';
    renderRooms();
  }

  Object.defineProperty(window, 'RoomName', {
    get: function () { return roomName; },
    set: function (v) { roomName = String(v); if ($('roomName')) showRoomName(); }
  });
  Object.defineProperty(window, 'MyName', {
    get: function () { return myName; },
    set: function (v) { myName = String(v); var el = $('myName'); if (el) el.textContent = myName; }
  });

  // ---------------------------------------------------------------- moving between rooms

  // Each room is a port of its own and thus an origin of its own: a stream from another
  // port could not call into this page. The answer to 换房 names the new room's stream;
  // instead of opening it here, the page moves to that room's own chat page. The cookies
  // cID and Rnd of the answer go along, as cookies ignore ports.
  function follow(url) {
    var to;
    try { to = new URL(String(url), location.href); } catch (e) { return; }
    if (to.host === location.host) {
      streamURL = to.pathname.replace(/^\//, '') + to.search;
      return;
    }
    if (moving) return;
    moving = true;
    setLink('moving', '正在前往新的房间…');
    location.replace(location.protocol + '//' + to.host + '/chat' + style + '.htm');
  }

  Object.defineProperty(window, 'ConnURL', {
    get: function () { return streamURL; },
    set: function (v) { follow(v); }
  });

  // The answer assigns parent.L.location.href first: it reaches this stand-in, not the frame.
  var streamStandIn = { location: {} };
  Object.defineProperty(streamStandIn.location, 'href', {
    get: function () { return stream ? stream.src : ''; },
    set: function (v) { follow(v); }
  });
  Object.defineProperty(window, 'L', { get: function () { return streamStandIn; } });

  // Every line of the stream carries its number (<script n=12>); the room's run is
  // RoomEpoch. A stream opened again with both gets the lines it missed, once each.
  // The stream's head also names the room's line number then (RoomLine): a page that has had
  // no line since resumes from it, so that it neither loses what is said while it is away nor
  // gets what was said before it came. Lines after the head all come numbered.
  window.RoomEpoch = '';
  window.RoomLine = '';
  window.StreamNo = 0;  // this stream's number in the visit: the beacon on pagehide names it
  var lastLine = '';

  function later(a, b) {
    if (b === '' || b == null || isNaN(Number(b))) return a;
    return a === '' || Number(b) > Number(a) ? String(b) : a;
  }

  function noteLastLine() {
    lastLine = later(lastLine, window.RoomLine);
    var scripts;
    try { scripts = stream.contentDocument.scripts; } catch (e) { return; }
    for (var i = scripts.length - 1; i >= 0; i--) {
      var n = scripts[i].getAttribute('n');
      if (n) { lastLine = later(lastLine, n); return; }
    }
  }

  // Opening the stream again came too late: the room has let the place go.
  window.Gone = function () {
    setLink('off', '连接已断开');
    showLeft('你不在这个房间里了（也许是掉线太久）。请从江湖首页重新进入。');
  };

  // The room could not give back everything: its lists come afresh, and the player is told.
  window.Missed = function () {
    presence('hint', '连接中断期间的部分消息已无法补发。');
  };

  // resume: ask for the lines since the last one this page has.
  function openStream(resume) {
    var url = streamURL;
    if (resume && stream) noteLastLine();
    if (resume && window.RoomEpoch && lastLine !== '') {
      url += (url.indexOf('?') < 0 ? '?' : '&') + 'E=' + encodeURIComponent(window.RoomEpoch) +
             '&N=' + encodeURIComponent(lastLine);
    } else {
      url += (url.indexOf('?') < 0 ? '?' : '&') + 'L=1';  // a page without the room's lists asks for them
    }
    streamOpen = streamSeen = false;
    setLink('wait', '正在连接…');
    if (!stream) {
      stream = document.createElement('iframe');
      stream.name = 'L';
      stream.className = 'hidden-frame';
      stream.title = 'stream';
      // The stream never finishes loading; a load event means it has ended.
      stream.addEventListener('load', streamEnded);
      stream.src = url;
      document.body.appendChild(stream);
    } else {
      stream.contentWindow.location.replace(url);
    }
  }

  // A room sends a keep-alive into a stream that has had nothing for BeatEvery seconds (the
  // stream's head says how many). Three periods without a single script mean the stream is
  // dead though it looks open (a proxy or a network dropped it without a word): open it again.
  window.BeatEvery = 0;
  var heardScripts = -1, heardAt = 0;
  setInterval(function () {
    if (!window.BeatEvery || !streamOpen || !stream || moving || hasLeft) return;
    var scripts;
    try { scripts = stream.contentDocument.scripts.length; } catch (e) { return; }
    var now = Date.now();
    if (scripts !== heardScripts) {
      heardScripts = scripts;
      heardAt = now;
    } else if (now - heardAt > 3 * window.BeatEvery * 1000) {
      heardScripts = -1;
      streamBroke();
      setLink('wait', '连接中断，正在重新连接…');
      openStream(true);
    }
  }, 5000);

  // A stream that broke is opened again at once, then after 2, 4, 8... seconds, for as
  // long as the room keeps a place for a visitor without one (about a minute).
  var everOpen = false, retries = 0, RETRY_FOR_MS = 60000, brokeAt = 0;

  function streamBroke() {
    noteLastLine();
    streamOpen = streamSeen = false;
    retries = 0;
    brokeAt = Date.now();
  }

  function streamEnded() {
    if (moving || hasLeft || !stream || stream.src === 'about:blank') return;
    if (streamSeen) streamBroke();
    streamOpen = false;
    if (!everOpen) {
      setLink('off', '未能进入房间');
      showLeft('你不在这个房间里了（也许是掉线太久）。请从江湖首页重新进入。');
    } else if (Date.now() - brokeAt < RETRY_FOR_MS) {
      setLink('wait', '连接中断，正在重新连接…');
      var delay = retries === 0 ? 0 : Math.min(1000 << retries, 16000);
      retries++;
      setTimeout(function () { if (!moving && !hasLeft) openStream(true); }, delay);
    } else {
      setLink('off', '连接已断开，请按“清屏”重新连接');
    }
  }

  function setLink(state, text) {
    var el = $('link');
    if (!el) return;
    el.className = 'link ' + state;
    el.textContent = text;
  }

  // ---------------------------------------------------------------- leaving

  // The answer to 退出 is top.window.close(), which only closes a window that a script
  // opened (the main page opens rooms with window.open). Any other window stays: it shows
  // that the visitor has left.
  var nativeClose = window.close;
  window.close = function () {
    hasLeft = true;
    showLeft('你已离开' + (roomName || '聊天室') + '。');
    if (stream) stream.src = 'about:blank';
    try { nativeClose.call(window); } catch (e) { /* stays open */ }
  };

  // Closing the window tells the room at once (Leave.xsl, as 退出 does: the idle time is paid
  // and the others see him go). pagehide also comes for a reload, so the room lets him go
  // only when no stream of his opens again within a few seconds; a room change is started by
  // the page itself (moving) and sends nothing, nor does a page that has left already. A
  // network drop sends nothing either: the room keeps his place for the resume.
  window.addEventListener('pagehide', function () {
    if (moving || hasLeft || !window.StreamNo || !navigator.sendBeacon) return;
    try { navigator.sendBeacon('Leave.xsl?S=' + encodeURIComponent(window.StreamNo)); } catch (e) { /* gone anyway */ }
  });

  function gameOrigin() {
    var k = Jade.roomIndex(roomName);
    if (k < 0) k = roomList.indexOf(roomName);
    return Jade.origin(-(k >= 0 ? k + 1 : 1));
  }

  function showLeft(text) {
    hasLeft = true;
    $('leftText').textContent = text;
    $('backHome').href = gameOrigin() + '/main' + style + '.htm';
    $('reenter').href = 'LoginChat.xsl?Style=' + encodeURIComponent(style);
    $('left').hidden = false;
    if (input) input.disable();
  }

  // ---------------------------------------------------------------- what the input frame uses

  window.JadeRoom = {
    attachInput: function (api) {
      input = api;
      renderUsers();
      if (streamOpen) input.streamOpened();
      if (hasLeft) input.disable();
    },
    rooms: function () {
      if (roomList.length) return roomList.slice();
      return (window.JadeRooms || []).map(function (r) { return r.name; });
    },
    roomName: function () { return roomName; },
    myName: function () { return myName; },
    connected: function () { return streamOpen; },
    // 清屏: an empty message area and a fresh stream.
    clearScreen: function () {
      $('say').innerHTML = '';
      if (!hasLeft && !moving) openStream();
    },
    help: function () { showHelp(); },
    // A line of advice in the message area, for this page alone.
    hint: function (text) { presence('hint', Jade.esc(text)); },
    // The visitor's own arts (Arts.xsl, from his row), offered in a small picker above the
    // input frame; chosen(id, name) when he picks one.
    pickArt: function (chosen) { pickArt(chosen); }
  };

  function closeArtPick() {
    var box = $('artPick');
    if (box) box.hidden = true;
  }

  function showArtPick(arts, chosen) {
    var box = $('artPick');
    var list = $('artList');
    list.innerHTML = '';
    if (!arts.length) {
      var none = document.createElement('p');
      none.className = 'art-none';
      none.textContent = '你还没有学会武功。回到江湖首页，在“武功 → 武馆”里修习一套，再来攻击。';
      list.appendChild(none);
    }
    arts.forEach(function (art) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'art';
      b.setAttribute('data-art', art.id);
      b.innerHTML = Jade.esc(art.name) + ' <small>ID ' + Jade.esc(art.id) +
                    (art.level > 0 ? '，修行' + Jade.esc(String(art.level)) + '以上' : '') + '</small>';
      b.addEventListener('click', function () { closeArtPick(); chosen(art.id, art.name); });
      list.appendChild(b);
    });
    var frame = $('I').getBoundingClientRect();
    box.style.bottom = Math.max(8, innerHeight - frame.top + 6) + 'px';
    // The focus stays where it is: the player may be typing the number himself, and keys
    // meant for the line must not land on a button.
    box.hidden = false;
  }

  function pickArt(chosen) {
    if (!window.fetch || !window.TextDecoder) return;
    fetch('Arts.xsl', { credentials: 'same-origin', cache: 'no-store' }).then(function (r) {
      return r.arrayBuffer();
    }).then(function (bytes) {
      var text = new TextDecoder('gbk').decode(bytes);
      var rows = text.split('\n');
      if (rows[0] !== 'ok') return;
      var arts = [];
      for (var i = 1; i < rows.length; i++) {
        var f = rows[i].split('|');
        if (f.length >= 2 && /^\d+$/.test(f[0])) arts.push({ id: f[0], name: f[1], level: Number(f[2]) || 0 });
      }
      showArtPick(arts, chosen);
    }).catch(function () { /* the line stays prefilled: he may type the number */ });
  }

  function showHelp() {
    window.wb1($('helpText').innerHTML);
  }

  function renderRooms() {
    var ul = $('rooms');
    if (!ul) return;
    var names = window.JadeRoom.rooms();
    var html = '';
    for (var i = 0; i < names.length; i++) {
      var here = names[i] === roomName;
      html += '<li class="' + (here ? 'here' : '') + '" data-room="' + Jade.esc(names[i]) + '">' +
              Jade.esc(names[i]) + (here ? ' <small>（本室）</small>' : '') + '</li>';
    }
    ul.innerHTML = html;
  }

  document.addEventListener('DOMContentLoaded', function () {
    if (roomName) showRoomName();
    if (myName) $('myName').textContent = myName;
    renderRooms();
    Jade.followViewport();
    drawers = Jade.drawers([{ cls: 'side-open', button: 'usersBtn' }]);
    $('users').addEventListener('click', function (ev) {
      var li = ev.target.closest('li.user');
      if (!li) return;
      drawers.close();
      if (input) input.pickTarget(li.getAttribute('data-name'));
    });
    $('users').addEventListener('dblclick', function (ev) {
      var li = ev.target.closest('li.user');
      if (li && input) input.pickTarget(li.getAttribute('data-name'), true);
    });
    $('say').addEventListener('click', function (ev) {
      var nm = ev.target.closest('.nm');
      if (nm && input) input.pickTarget(nm.getAttribute('data-name'));
    });
    $('rooms').addEventListener('click', function (ev) {
      var li = ev.target.closest('li[data-room]');
      if (li) drawers.close();
      if (li && input && li.getAttribute('data-room') !== roomName) input.command('换房', li.getAttribute('data-room'));
    });
    $('H').addEventListener('load', function () { closeArtPick(); if (input) input.answered(); });
    $('artClose').addEventListener('click', closeArtPick);
    document.addEventListener('keydown', function (ev) { if (ev.key === 'Escape') closeArtPick(); });
    openStream();
  });
}());
