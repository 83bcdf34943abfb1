# The terminal's clock in its answers: the receipt's date and time, the transaction's time item
# (whose digits the masking takes for a card number when they happen to pass its check).
s#LE [0-9]{2}/[0-9]{2}/[0-9]{2} A [0-9]{2}:[0-9]{2}:[0-9]{2}#LE DD/MM/YY A hh:mm:ss#g
s#00170014[0-9*]{14}#00170014YYYYMMDDhhmmss#g
