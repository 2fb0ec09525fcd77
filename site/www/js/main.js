// The player's home: the menu of the game's pages by theme, the rooms, logging out.
(function () {
  'use strict';

  // The login answer may land in a frame of the front page: the home page takes the window.
  if (window.top !== window.self) {
    window.top.location.href = location.href;
    return;
  }

  var style = (/main(\w*)\.htm/.exec(location.pathname) || [0, '1'])[1] || '1';
  var $ = function (id) { return document.getElementById(id); };

  var KINDS = ['药品', '道具', '解药', '毒药', '暗器', '火器', '装备', '秘籍'];
  var MATERIALS = [{ v: '1', l: '神豆' }, { v: '2', l: '肉干' }, { v: '3', l: '玄冰' },
                   { v: '4', l: '矿石' }, { v: '5', l: '药材' }, { v: '6', l: '木材' }];
  var WORKS = ['药师', '铁匠', '木匠', '厨师', '法师', '书生', '猎人', '采豆工', '采冰工', '采矿工', '采药工', '伐木工'];
  var id = { name: 'ID', label: '编号', size: 6 };
  var waiting = null;
  var player = false;
  var drawers = null;

  // Every page of the game, by theme. An entry without fields is a link; one with fields
  // opens a small form (method post unless get is set).
  var MENU = [
    { title: '人物', items: [
      { label: '我的状态', page: 'State.xsl' },
      { label: '随身物品', page: 'WuPin.xsl' },
      { label: '恢复声望', page: 'Repute.xsl', ask: 'repute', note: '花银两把声望恢复到零以上。' },
      { label: '申请救济', page: 'ReLief.xsl', ask: 'relief', note: '生命降到零以下时，可向江湖救济会求助。' },
      { label: '离婚', page: 'LiFen.xsl', ask: 'divorce' },
      { label: '踢出自己', page: 'BootMe.xsl', ask: 'bootMe', note: '掉线后还卡在聊天室里时用它。' },
      { label: '更换头像', page: 'FACE.xsl', ask: 'face', fields: [{ name: 'Face', type: 'face' }], note: '换头像要花银两。' },
      { label: '改变性别', page: 'SEX.xsl', ask: 'sex', fields: [{ name: 'Sex', label: '性别', options: ['男', '女'] }] },
      { label: '修改年龄', page: 'Age.xsl', ask: 'age', fields: [{ name: 'Num', label: '江湖年龄（天）', value: '30', size: 4 }],
        note: '会员专用，花一个神豆。' },
      { label: '改名', page: 'ReName.xsl', ask: 'rename', fields: [{ name: 'Name', label: '新名字', size: 10 }] }
    ] },
    { title: '排行', items: [
      { label: '十大侠士', page: 'Count.xsl?L=1' },
      { label: '十大侠女', page: 'Count.xsl?L=4' },
      { label: '泡点大王', page: 'Count.xsl?L=2' },
      { label: '十大富翁', page: 'Count.xsl?L=5' },
      { label: '十大富婆', page: 'Count.xsl?L=6' },
      { label: '十大名家', page: 'Count.xsl?L=7' },
      { label: '十大杀神', page: 'Count.xsl?L=8' },
      { label: '欠债大户', page: 'Count.xsl?L=3' },
      { label: '统计数字', page: 'Count.xsl?L=' },
      { label: '系统参数', page: 'Info.xsl?A=1' }
    ] },
    { title: '集市', items: [
      { label: '逛集市', page: 'JiShi.xsl', get: true, fields: [{ name: 'L', label: '货色', options: KINDS }] },
      { label: '购买物品', page: 'Mai.xsl', get: true, fields: [id] },
      { label: '典当物品', page: 'Dan.xsl', get: true, fields: [id] },
      { label: '酒楼', page: 'Pub.xsl' },
      { label: '办酒席', page: 'Treat.xsl', get: true, fields: [id] },
      { label: '赴宴', page: 'Feast.xsl' },
      { label: '原料行情', page: 'Stuff.xsl' },
      { label: '出售原料', page: 'Sell.xsl', fields: [{ name: 'Class', label: '原料', options: MATERIALS },
                                                  { name: 'Num', label: '数量', value: '1', size: 5 }] },
      { label: '购买原料', page: 'Buy.xsl', fields: [{ name: 'Class', label: '原料', options: MATERIALS },
                                                 { name: 'Num', label: '数量', value: '1', size: 5 }] },
      { label: '疗伤补体', page: 'LSBT.xsl', fields: [{ name: 'Name', label: '给谁', size: 10 },
                                                  { name: 'Lx', label: '补', options: [{ v: '1', l: '内力' }, { v: '2', l: '生命' }] },
                                                  { name: 'Num', label: '花银两', value: '1000', size: 6 }] }
    ] },
    { title: '武功', items: [
      { label: '我的武功', page: 'WuGong.xsl' },
      { label: '武馆', page: 'WuGuang.xsl' },
      { label: '修炼武功', page: 'XiuLian.xsl', get: true,
        fields: [id, { name: 'Lx', label: '方式', options: [{ v: '', l: '武馆学艺' }, { v: 'M', l: '研读秘籍' }] }] },
      { label: '改进武功', page: 'GaiJin.xsl', get: true, fields: [id] },
      { label: '废弃武功', page: 'FeiQi.xsl', get: true, ask: 'discardArt', fields: [id] },
      { label: '废除全部武功', page: 'FeiWuGong.xsl', ask: 'discardAll' },
      { label: '比武招式', page: 'BiWuZhaoShi.xsl' },
      { label: '自创武功', page: 'CreateWG.xsl', fields: [{ name: 'Name', label: '武功名', size: 10 },
                                                    { name: 'Read', label: '说明', size: 24 }] }
    ] },
    { title: '门派', items: [
      { label: '门派一览', page: 'MP.xsl' },
      { label: '同门', page: 'TM.xsl' },
      { label: '加入门派', page: 'JoinMP.xsl', get: true, fields: [id] },
      { label: '离开门派', page: 'LiPai.xsl', ask: 'leaveSect' },
      { label: '开除门人', page: 'LiPai.xsl', get: true, ask: 'expelMember', fields: [{ name: 'Name', label: '门人', size: 10 }] },
      { label: '领取工资', page: 'GongZi.xsl', ask: 'leaderWage' },
      { label: '夺取掌门', page: 'GetMP.xsl', note: '需要道具《夺位卡》。' },
      { label: '创建门派', page: 'CreateMP.xsl', fields: [{ name: 'Name', label: '门派名', size: 10 },
                                                    { name: 'URL', label: '简介', size: 24 }] },
      { label: '门派设置', page: 'SetMP.xsl', fields: [
        { name: 'XZ', label: '入派', options: [{ v: '1', l: '任何人可加入' }, { v: '0', l: '不许随便加入' }] },
        { name: 'BBS', label: '简介', size: 24 },
        { name: 'ZX', label: '立场', options: ['正', '中', '邪'] }] }
    ] },
    { title: '师徒', items: [
      { label: '我的徒弟', page: 'Student.xsl' },
      { label: '我介绍的人', page: 'LaRen.xsl' },
      { label: '开除徒弟', page: 'KaiChu.xsl', get: true, ask: 'expelStudent', fields: [{ name: 'Name', label: '徒弟', size: 10 }] },
      { label: '叛离师门', page: 'PanShi.xsl', ask: 'leaveMaster' },
      { label: '师父工资', page: 'PerGongZi.xsl', ask: 'personalWage' }
    ] },
    { title: '官府', items: [
      { label: '牢房', page: 'LaoFan.xsl' },
      { label: '赎出牢犯', page: 'ShuChu.xsl', get: true, fields: [id] },
      { label: '斩首', page: 'ZhanShou.xsl', get: true, fields: [id], note: '官府专用。' },
      { label: '释放', page: 'ShiFang.xsl', get: true, fields: [id], note: '官府专用。' },
      { label: '民安录', page: 'MinAnLu.xsl' },
      { label: '申请复活', page: 'ReLife.xsl', get: true, fields: [id] },
      { label: '减轻杀气', page: 'ReKill.xsl', fields: [{ name: 'Num', label: '点数', value: '10', size: 4 }] },
      { label: '继承', page: 'JiCheng.xsl', fields: [
        { name: 'Act', label: '办理', options: [{ v: '0', l: '立继承人' }, { v: '1', l: '继承遗产' }] },
        { name: 'Name', label: '名字', size: 10 }] },
      { label: '弄虚作假', page: 'Fake.xsl', fields: [
        { name: 'C', label: '抹去', options: [{ v: '5', l: '离婚记录' }, { v: '6', l: '叛师记录' }, { v: '9', l: '离派记录' }] }] },
      { label: '打听情报', page: 'Witting.xsl', fields: [{ name: 'Name', label: '打听谁', size: 10 }] },
      { label: '客栈歇息', page: 'Serai.xsl', fields: [
        { name: 'C', label: '住处', options: [{ v: '0', l: '客栈' }, { v: '1', l: '桥洞' }, { v: '2', l: '试药所' }] },
        { name: 'D', label: '天', value: '0', size: 3 }, { name: 'T', label: '小时', value: '2', size: 3 }] }
    ] },
    { title: '钱庄', items: [
      { label: '存钱', page: 'Save.xsl', fields: [{ name: 'Num', label: '银两', value: '100', size: 8 }] },
      { label: '取钱', page: 'Load.xsl', fields: [{ name: 'Num', label: '银两', value: '100', size: 8 }] },
      { label: '转账', page: 'ZZ.xsl', fields: [{ name: 'toWho', label: '转给', size: 10 },
                                              { name: 'Num', label: '银两', value: '100', size: 8 }] },
      { label: '贷款', page: 'DaiKuan.xsl', fields: [{ name: 'Num', label: '银两', value: '100', size: 6 }],
        note: '会员专用，三天内不还要坐牢。' },
      { label: '更换职业', page: 'ChangeWork.xsl', fields: [{ name: 'Work', label: '职业', options: WORKS }] },
      { label: '职业作坊', page: 'WorkShop.xsl', get: true, fields: [{ name: 'C', label: '职业', options: WORKS.slice(0, 6) }] },
      { label: '制作物品', page: 'Make.xsl', fields: [id, { name: 'Num', label: '数量', value: '1', size: 4 }] },
      { label: '采集原料', page: 'Gather.xsl', fields: [
        { name: 'Class', label: '原料', options: ['神豆', '玄冰', '矿石', '药材', '木材'] },
        { name: 'Num', label: '数量', value: '1', size: 4 }], note: '会员专用，须身在聊天室。' }
    ] },
    { title: '帐号', items: [
      { label: '修改密码', page: 'ChangePwd.xsl', fields: [id, { name: 'Name', label: '名字', size: 10 },
        { name: 'OldPwd', label: '旧密码', type: 'password' }, { name: 'NewPwd', label: '新密码', type: 'password' }] },
      { label: '密码保护', page: 'Protect.xsl', fields: [{ name: 'OldProtect', label: '旧保护', type: 'password' },
                                                     { name: 'NewProtect', label: '新保护', type: 'password' }] },
      { label: '找回密码', page: 'GetPWD.xsl', fields: [id, { name: 'Name', label: '名字', size: 10 },
                                                    { name: 'Protect', label: '密码保护', type: 'password' }] },
      { label: '查询编号', page: 'GetID.xsl', fields: [{ name: 'Name', label: '名字', size: 10 },
        { name: 'Pwd', label: '密码', type: 'password' }, { name: 'Protect', label: '密码保护', type: 'password' }] },
      { label: '网吧登录', page: 'NetBar.xsl', fields: [id, { name: 'Name', label: '网吧名', size: 10 },
        { name: 'Pwd', label: '密码', type: 'password' }, { name: 'ChgPwd', label: '新密码', type: 'password' }] },
      { label: '清零重来', page: 'ReSet.xsl', ask: 'startOver', fields: [id, { name: 'Name', label: '名字', size: 10 },
        { name: 'Pwd', label: '密码', type: 'password' }], note: '人物死后，从头再来。' },
      { label: '自杀', page: 'KillMe.xsl', ask: 'suicide', fields: [id, { name: 'Name', label: '名字', size: 10 },
        { name: 'Pwd', label: '密码', type: 'password' }], note: '帐号将永远作废，不能恢复！' }
    ] }
  ];

  // What a costly page will do, asked before anything is sent: f the fees of the settings,
  // m the player's standing (null for a stranger), v the form's values. The figures all come
  // from Costs.xsl; a line also says when the player's standing means nothing will come of it.
  window.JadeMenu = MENU;  // for the browser walks

  function purse(m, fee) {
    return m && m.silver < fee ? '你身上只有 ' + m.silver + ' 两，银两不够，不会成功。' : '';
  }
  function tie(f, what) { return what + '：声望 −' + f.tie_penalty + '，杀气 +' + f.tie_penalty + '。'; }
  var QUESTIONS = {
    repute: function (f, m) {
      return ['恢复声望要花 ' + f.repute + ' 两银子，声望变为 0。',
              m && m.repute === 0 ? '你的声望本来就是 0：银子花了，声望不变。' : '',
              m && m.repute > 0 ? '你的声望现在是 ' + m.repute + '，高于零：银子花了，声望反而降到 0。' : '',
              purse(m, f.repute)];
    },
    relief: function (f, m) {
      if (m && m.life >= 0) {
        return ['申请救济：杀气 +' + f.relief_aura + '，批不批都加。',
                '你的生命是 ' + m.life + '，不为负，申请会被拒绝，只白加杀气。'];
      }
      return ['申请救济：杀气 +' + f.relief_aura + '。',
              m ? '生命恢复到 ' + f.base_life + '，行善机构要出 ' + (f.base_life + Math.abs(m.life)) + ' 两，不够就办不成。' : ''];
    },
    divorce: function (f, m) {
      return [tie(f, '离婚'), m && !m.married ? '你还没有伴侣：请求会被拒绝，不扣什么。' : '伴侣也随之成为离婚之身。'];
    },
    bootMe: function (f, m) {
      return ['把自己踢出聊天室：房里还没保存的泡点会丢掉。',
              m && !m.in_room ? '你现在不在任何聊天室里，不必踢。' : ''];
    },
    face: function (f, m) { return ['换头像要花 ' + f.face + ' 两银子。', purse(m, f.face)]; },
    sex: function (f, m) {
      return f.sex <= 0 ? ['本站不允许更改性别：请求会被拒绝。'] : ['改变性别要花 ' + f.sex + ' 两银子。', purse(m, f.sex)];
    },
    age: function (f, m) {
      return ['修改年龄要花一个神豆。', m && m.beans <= 0 ? '你没有神豆，不会成功。' : '',
              f.members_only && m && !m.member ? '这是会员专用的，你不是会员，不会成功。' : ''];
    },
    rename: function (f, m) {
      if (f.rename < 1) return ['改名功能已经禁用：请求会被拒绝。'];
      return ['改名要花 ' + f.rename + ' 两银子。', purse(m, f.rename),
              f.members_only && m && !m.member ? '你不是会员，不允许改名：请求会被拒绝。' : ''];
    },
    discardArt: function (f, m, v) {
      var known = m && m.arts.indexOf(Number(v.ID)) >= 0;
      return ['废弃武功 ' + (v.ID || '') + '：从此不会这门武功，要用须重新修炼。',
              m && !known ? '你并不会编号 ' + (v.ID || '（空）') + ' 的武功：什么也不会改变。' : ''];
    },
    discardAll: function (f, m) {
      return [m && !m.arts.length ? '你现在一门武功也没有：什么也不会改变。'
                                  : '废除全部武功：你' + (m ? '的 ' + m.arts.length + ' 门' : '所有的') + '武功一次全废，不能恢复。',
              '江湖各房都会听说此事。'];
    },
    leaveSect: function (f, m) {
      return [tie(f, '离开门派'), m && !m.sect ? '你本来就没有门派：离开也照样扣声望、加杀气。' : ''];
    },
    expelMember: function (f, m, v) {
      return ['把 ' + (v.Name || '（空）') + ' 逐出门派：他的声望 −' + f.tie_penalty + '，杀气 +' + f.tie_penalty + '。',
              m && !m.leader ? '你不是门派的负责人：请求会被拒绝。' : ''];
    },
    leaderWage: function (f, m) {
      if (!f.wages) return ['本站不许领工资：请求会被拒绝。'];
      if (m && !m.leader) return ['你不是门派的负责人：请求会被拒绝，不收手续费。'];
      return ['领掌门工资要交 ' + f.wage_fee + ' 两手续费。',
              '离上次领取不到 ' + f.wage_days + ' 天也照收手续费，工资为 0。', purse(m, f.wage_fee)];
    },
    expelStudent: function (f, m, v) { return ['把徒弟 ' + (v.Name || '（空）') + ' 逐出师门：他从此不再是你的徒弟。']; },
    leaveMaster: function (f, m) {
      return [tie(f, '叛离师门'), m && !m.master ? '你没有师父：叛师也照样扣声望、加杀气。' : ''];
    },
    personalWage: function (f, m) {
      if (!f.wages) return ['本站不许领工资：请求会被拒绝。'];
      if (m && m.personal_wage < 0) return ['离上次领取不到 ' + f.wage_days + ' 天：现在领会被拒绝，不收手续费。'];
      return ['领师父工资要交 ' + f.wage_fee + ' 两手续费。',
              m ? (m.personal_wage > 0 ? '这次能领到 ' + m.personal_wage + ' 两，存进钱庄。'
                                       : '你的徒弟和介绍的人还没有长进：这次领到 0 两，手续费照收。') : '',
              purse(m, f.wage_fee)];
    },
    startOver: function (f, m) {
      return ['清零重来：武功、物品、银两、门派、师父、伴侣全部清掉；银两为负时经验也不保留。',
              m && !m.dead ? '你的人物还活着：请求会被拒绝。' : ''];
    },
    suicide: function () { return ['自杀：这个帐号从此永远作废，不能登录，也不能清零重来！']; }
  };

  // Asks the item's question with fresh figures; resolves true when the player goes on.
  function confirmItem(item, values) {
    if (!item.ask) return Promise.resolve(true);
    return Jade.costs().then(function (c) {
      return Jade.ask(item.label + '？', QUESTIONS[item.ask](c.fees, c.me, values || {}), '确定' + item.label);
    }, function () {
      return Jade.ask(item.label + '？', ['这一步有代价，现在查不到具体数目。'], '仍然' + item.label);
    });
  }

  function formValues(form) {
    var v = {};
    for (var i = 0; i < form.elements.length; i++) {
      var e = form.elements[i];
      if (e.name && (e.type !== 'radio' || e.checked)) v[e.name] = e.value;
    }
    return v;
  }

  function option(o) {
    var v = typeof o === 'string' ? o : o.v, l = typeof o === 'string' ? o : o.l;
    return '<option value="' + Jade.esc(v) + '">' + Jade.esc(l) + '</option>';
  }

  function fieldHtml(f) {
    if (f.type === 'face') {
      var faces = '';
      for (var i = 1; i < Jade.faces.length; i++) {
        var n = Jade.faces[i];
        faces += '<label class="face-pick"><input type="radio" name="Face" value="' + n + '"' + (i === 1 ? ' checked' : '') +
                 '><img src="' + Jade.faceSrc(n) + '" width="40" height="40" alt="' + n + '"></label>';
      }
      return '<div class="faces">' + faces + '</div>';
    }
    var input = f.options
      ? '<select name="' + f.name + '">' + f.options.map(option).join('') + '</select>'
      : '<input type="' + (f.type || 'text') + '" name="' + f.name + '" size="' + (f.size || 10) + '" value="' +
        Jade.esc(f.value || '') + '"' + (f.type === 'password' ? ' autocomplete="' + (/^(New|Chg)/.test(f.name) ? 'new' : 'current') +
        '-password"' : '') + '>';
    return '<label>' + Jade.esc(f.label) + ' ' + input + '</label>';
  }

  var formItem = null;

  function openForm(item) {
    var panel = $('formPanel');
    formItem = item;
    panel.innerHTML =
      '<form method="' + (item.get ? 'get' : 'post') + '" action="' + item.page + '" target="content" accept-charset="GBK">' +
      '<b class="form-title">' + Jade.esc(item.label) + '</b>' +
      item.fields.map(fieldHtml).join(' ') +
      ' <button type="submit" class="primary">确定</button> <button type="button" class="ghost" data-close>取消</button>' +
      (item.note ? '<p class="note">' + Jade.esc(item.note) + '</p>' : '') + '</form>';
    panel.hidden = false;
    var first = panel.querySelector('input[type=text], input[type=password], select');
    if (first) first.focus();
  }

  // What a guest may do: look. Everything else needs a character of his own.
  var GUEST_PAGES = ['Count.xsl', 'Info.xsl', 'JiShi.xsl', 'Stuff.xsl', 'Pub.xsl', 'WuGuang.xsl', 'BiWuZhaoShi.xsl',
                     'MP.xsl', 'LaoFan.xsl', 'MinAnLu.xsl', 'GetPWD.xsl', 'GetID.xsl'];
  var forGuest = function (item) { return GUEST_PAGES.indexOf(item.page.split('?')[0]) >= 0; };

  function renderMenu(guest) {
    var html = '';
    MENU.forEach(function (group, g) {
      var items = group.items.filter(function (item) { return !guest || forGuest(item); });
      if (!items.length) return;
      html += '<div class="menu-group' + (g === 0 || (guest && html === '') ? ' open' : '') +
              '"><button type="button" class="menu-head">' + group.title + '</button><ul>';
      group.items.forEach(function (item, i) {
        if (items.indexOf(item) < 0) return;
        var key = g + '.' + i;
        html += item.fields
          ? '<li><a href="#" data-form="' + key + '">' + Jade.esc(item.label) + '</a></li>'
          : '<li><a href="' + item.page + '" target="content"' + (item.ask ? ' data-ask="' + key + '"' : '') +
            ' title="' + Jade.esc(item.note || '') + '">' + Jade.esc(item.label) + '</a></li>';
      });
      html += '</ul></div>';
    });
    $('menu').innerHTML = html;
  }

  function bindMenu() {
    var menu = $('menu');
    menu.addEventListener('click', function (ev) {
      var head = ev.target.closest('.menu-head');
      if (head) {
        // One theme open at a time keeps the menu short.
        var group = head.parentNode, open = group.classList.contains('open');
        var groups = menu.querySelectorAll('.menu-group');
        for (var i = 0; i < groups.length; i++) groups[i].classList.remove('open');
        if (!open) group.classList.add('open');
        return;
      }
      var a = ev.target.closest('a');
      if (!a) return;
      drawers.close();
      var links = menu.querySelectorAll('a.on');
      for (var k = 0; k < links.length; k++) links[k].classList.remove('on');
      a.classList.add('on');
      var key = a.getAttribute('data-form') || a.getAttribute('data-ask');
      var item = key ? MENU[+key.split('.')[0]].items[+key.split('.')[1]] : null;
      if (item && item.fields) {
        ev.preventDefault();
        openForm(item);
        return;
      }
      $('formPanel').hidden = true;
      if (item) {
        ev.preventDefault();
        confirmItem(item).then(function (yes) { if (yes) $('content').src = item.page; });
      }
    });
    $('formPanel').addEventListener('click', function (ev) {
      if (ev.target.hasAttribute('data-close')) $('formPanel').hidden = true;
    });
    $('formPanel').addEventListener('submit', function (ev) {
      var form = ev.target;
      ev.preventDefault();
      confirmItem(formItem, formValues(form)).then(function (yes) {
        if (!yes) return;
        $('formPanel').hidden = true;
        form.submit();
        expectAnswer();
      });
    });
  }

  // Rooms open in a window of their own, made by this script: only such a window may be
  // closed by the room's answer to 退出.
  function enterRoom(k) {
    var url = Jade.origin(k + 1) + '/LoginChat.xsl?Style=' + encodeURIComponent(style);
    var win = window.open('', 'jade_room');
    if (!win) { location.href = url; return; }
    var fresh = true;
    try { fresh = win.location.href === 'about:blank'; } catch (e) { fresh = false; }
    if (fresh) {
      win.location.href = url;
    } else {
      toast('你已经在一个房间里了：要去别的房间，请在房里换房，或先退出。');
    }
    win.focus();
  }

  function renderRooms() {
    var rooms = window.JadeRooms || [];
    var html = '';
    rooms.forEach(function (r, k) {
      var origin = Jade.origin(k + 1);
      html += '<li><img src="img/room' + ((k % 3) + 1) + '.png" width="36" height="36" alt="">' +
              '<span class="room-info"><b>' + Jade.esc(r.name) + '</b><small>' + Jade.esc(r.note || '') + '</small></span>' +
              '<iframe class="room-count" src="' + origin + '/roomcount.htm" scrolling="no" frameborder="0" title="在线"></iframe>' +
              '<button type="button" class="primary" data-room="' + k + '">进入</button></li>';
    });
    $('roomList').innerHTML = html;
    $('roomList').addEventListener('click', function (ev) {
      var b = ev.target.closest('button[data-room]');
      if (!b) return;
      drawers.close();
      enterRoom(Number(b.getAttribute('data-room')));
    });
  }

  // A page the server does not offer yet never answers a form.
  function expectAnswer() {
    clearTimeout(waiting);
    waiting = setTimeout(function () { toast('没有回音……这项功能也许还没有开张。'); }, 8000);
  }

  function toast(text) {
    var t = $('toast');
    t.textContent = text;
    t.hidden = false;
    clearTimeout(toast.timer);
    toast.timer = setTimeout(function () { t.hidden = true; }, 5000);
  }

  // Who is here: the status sheet answers a player; guests and strangers get the script
  // that refuses them, which we read instead of running.
  function whoAmI() {
    return fetch('State.xsl', { credentials: 'same-origin', cache: 'no-store' })
      .then(function (r) { return r.arrayBuffer(); })
      .then(function (buf) {
        var page = new TextDecoder('gb18030').decode(buf);
        var m = /昵称:([^<]*)/.exec(page);
        if (m) return { player: true, name: m[1] };
        var guest = Jade.decodeQuery(Jade.cookie('Name'));  // GBK bytes, percent-encoded
        return { player: false, name: /你是否未登录/.test(page) ? '' : guest };
      });
  }

  // The next thing worth trying, from the player's own standing (Costs.xsl): the first
  // step of the list that he has not taken yet.
  var NEXT_STEPS = [
    { when: function (m) { return m.dead; }, text: '你的人物已经死了，可以清零重来。', label: '清零重来' },
    { when: function (m) { return !m.arts.length; }, text: '你还不会武功：先去武馆学一门，攻击和比武都用得着。', label: '武馆' },
    { when: function (m) { return !m.goods; }, text: '身上还没有物品：逛逛集市，买点药品防身。', label: '逛集市' },
    { when: function (m) { return m.deposit <= 0; }, text: '银两带在身上会被偷：存一些进钱庄。', label: '存钱' },
    { when: function (m) { return m.level < 1; },
      text: '进一个聊天室说说话，时常按“保存”存下泡点：下次登录时修行就会涨。', room: true },
    { when: function (m) { return !m.sect; }, text: '找一个合意的门派加入吧。', label: '门派一览' },
    { when: function () { return true; }, text: '到英雄擂台比武，或在聊天室里钓鱼、打猎、采集。', room: true }
  ];

  function showNext(next) {
    var box = $('nextStep');
    if (!box) return;
    box.innerHTML = '<b>下一步</b> ' + Jade.esc(next.text) +
      (next.link ? ' <a href="' + next.href + '" data-next>' + Jade.esc(next.link) + '</a>' : '');
    box.hidden = false;
  }

  function itemByLabel(label) {
    for (var g = 0; g < MENU.length; g++) {
      for (var i = 0; i < MENU[g].items.length; i++) if (MENU[g].items[i].label === label) return MENU[g].items[i];
    }
    return null;
  }

  function suggestNext() {
    Jade.costs().then(function (c) {
      if (!c.me) return;
      if (c.me.face) $('meFace').src = Jade.faceSrc(c.me.face);
      var step = NEXT_STEPS.filter(function (s) { return s.when(c.me); })[0];
      showNext({ text: step.text, link: step.room ? '进聊天室' : step.label, href: step.room ? '#rooms' : '#' + step.label });
    }, function () { /* no hint when the figures cannot be read */ });
  }

  function followNext(ev) {
    var a = ev.target.closest('a[data-next]');
    if (!a || a.getAttribute('href') === 'index.htm') return;
    ev.preventDefault();
    var href = a.getAttribute('href').substring(1);
    if (href === 'rooms') {
      if (window.matchMedia('(max-width: 600px)').matches) $('roomsBtn').click();
      else $('roomList').querySelector('button').focus();
      return;
    }
    var item = itemByLabel(href);
    if (!item) return;
    if (item.fields) openForm(item);
    else confirmItem(item).then(function (yes) { if (yes) $('content').src = item.page; });
  }

  function greet(who) {
    var g = $('greet');
    var content = $('content');
    if (who.player) {
      g.innerHTML = '欢迎回来，<b>' + Jade.esc(who.name) + '</b>';
      content.src = 'State.xsl';
      player = true;
    } else if (who.name) {
      g.innerHTML = '游客 <b>' + Jade.esc(who.name) + '</b>，<a href="index.htm">注册</a>后才能行走江湖';
      $('meFace').src = Jade.faceSrc('01');
      renderMenu(true);
      showNext({ text: '游客只能四处看看、进聊天室说话。注册一个人物，才能学武、赚钱、拜师、成家。',
                 link: '去注册', href: 'index.htm' });
      content.src = 'guide.htm';
    } else {
      g.innerHTML = '你还没有登录，<a href="index.htm">去登录</a>';
      content.src = 'guide.htm';
    }
  }

  function logOut() {
    fetch('Exit.xsl', { credentials: 'same-origin', cache: 'no-store' })
      .catch(function () { /* the cookies stay; the front page still shows */ })
      .then(function () { location.href = 'index.htm'; });
  }

  document.addEventListener('DOMContentLoaded', function () {
    Jade.followViewport();
    drawers = Jade.drawers([{ cls: 'menu-open', button: 'menuBtn' }, { cls: 'side-open', button: 'roomsBtn' }]);
    // A page picked in the side box shows in the frame the drawer covered.
    $('side').addEventListener('click', function (ev) { if (ev.target.closest('a[target=content]')) drawers.close(); });
    renderMenu(false);
    bindMenu();
    renderRooms();
    $('nextStep').addEventListener('click', followNext);
    $('exitBtn').addEventListener('click', logOut);
    $('content').addEventListener('load', function () {
      clearTimeout(waiting);
      Jade.adoptMessagePage($('content').contentWindow, function () { $('content').src = 'about:blank'; });
      if (player) suggestNext();  // what he just did may have been the step
    });
    whoAmI().then(greet, function () { greet({ player: false, name: '' }); });
  });
}());
