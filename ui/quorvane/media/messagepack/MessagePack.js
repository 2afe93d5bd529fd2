// The entry page's side of a message pack: what the user typed into the entry's fields.
// A field is an input or text area; its rules come from its attributes ("required",
// "minlength", "maxlength") and "data-maxnewlines"; its key is its name.
var MessagePack = (function () {
    function fields() {
        return Array.prototype.slice.call(document.querySelectorAll('input, textarea'));
    }
    function number(field, name) {
        var text = field.getAttribute(name);
        if (text === null || text === '') {
            return undefined;
        }
        var value = parseInt(text, 10);
        return isNaN(value) ? undefined : value;
    }
    return {
        // A JSON array with one object per field: its text and its rules.
        GetValidationData: function () {
            return JSON.stringify(fields().map(function (field) {
                var entry = { content: field.value, required: field.hasAttribute('required') };
                var min = number(field, 'minlength');
                var max = number(field, 'maxlength');
                var lines = number(field, 'data-maxnewlines');
                if (min !== undefined) { entry.minlength = min; }
                if (max !== undefined) { entry.maxlength = max; }
                if (lines !== undefined) { entry.maxnewlines = lines; }
                return entry;
            }));
        },
        // The named fields' values as a JSON object; empty when there are none.
        GetKeyValuePairs: function () {
            var values = {};
            var any = false;
            fields().forEach(function (field) {
                if (field.name) {
                    values[field.name] = field.value;
                    any = true;
                }
            });
            return any ? JSON.stringify(values) : '';
        }
    };
})();
