// makesql.js: the editors' statement builder. An editor page sets Table (the table's
// letter) and ID (the record's ID; '' for a new record) and calls M(name, value) whenever
// an input changes; M keeps every change so far and writes one statement into the field SQL:
//   update W set C2='...',N2=100 where ID=5
//   insert into W(C2,N2) values('...',100)        (a new record)
// D(), the delete button's, asks first and then writes "delete from W where ID=5".
// Number columns (N.., ID) must hold numbers; date columns (D..) a date as the editor
// shows it ("2026-12-14 22:10"), which goes out as the literal #2026-12-14 22:10# that the
// server turns into its day number ('' is 0, never); texts are quoted with ' doubled.
// ASCII only: the page that loads this file decides its encoding.

var Changes = [];

function IsNumberColumn(name) {
  return /^(ID|N[0-9]+)$/.test(name);
}

function IsDateColumn(name) {
  return /^D[0-9]+$/.test(name);
}

function Trimmed(value) {
  return String(value).replace(/^\s+|\s+$/g, '');
}

function SqlValue(name, value) {
  var text = Trimmed(value);
  if (IsNumberColumn(name)) return /^-?[0-9]+(\.[0-9]+)?$/.test(text) ? text : null;
  if (IsDateColumn(name)) {
    if (text == '') return '0';
    return /^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}( [0-9]{1,2}:[0-9]{2}(:[0-9]{2})?)?$/.test(text) ? '#' + text + '#' : null;
  }
  return "'" + String(value).replace(/'/g, "''") + "'";
}

function IsNewRecord() {
  return String(ID) == '' || String(ID) == '0';
}

function BuildSql() {
  if (Changes.length == 0) return '';
  var names = [], values = [], parts = [];
  for (var i = 0; i < Changes.length; i++) {
    names.push(Changes[i].name);
    values.push(Changes[i].value);
    parts.push(Changes[i].name + '=' + Changes[i].value);
  }
  if (IsNewRecord()) return 'insert into ' + Table + '(' + names.join(',') + ') values(' + values.join(',') + ')';
  return 'update ' + Table + ' set ' + parts.join(',') + ' where ID=' + parseInt(ID, 10);
}

function SetSql(text) {
  var fields = document.getElementsByName('SQL');
  if (fields.length > 0) fields[0].value = text;
}

function M(name, value) {
  var sqlValue = SqlValue(name, value);
  if (sqlValue === null) {
    if (IsDateColumn(name)) {
      alert(name + ': \u8fd9\u91cc\u53ea\u80fd\u586b\u65e5\u671f\uff0c\u4f8b\u5982 2026-12-14 22:10\u3002');
    } else {
      alert(name + ': \u8fd9\u91cc\u53ea\u80fd\u586b\u6570\u5b57\u3002');  // only a number goes here
    }
    return;
  }
  var found = false;
  for (var i = 0; i < Changes.length; i++) {
    if (Changes[i].name == name) {
      Changes[i].value = sqlValue;
      found = true;
    }
  }
  if (!found) Changes.push({name: name, value: sqlValue});
  SetSql(BuildSql());
}

// The delete button: true (the form goes) only when the operator confirms.
function D() {
  if (IsNewRecord()) return false;
  if (!confirm('\u786e\u5b9a\u5220\u9664\u8fd9\u6761\u8bb0\u5f55\u5417\uff1f')) return false;  // delete this record?
  SetSql('delete from ' + Table + ' where ID=' + parseInt(ID, 10));
  return true;
}
