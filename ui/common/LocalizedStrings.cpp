// The application's English text table.
