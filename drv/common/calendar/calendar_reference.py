"""Writes the calendar test's reference: every day of 2000-2099 by Python's datetime.

One line per day: MJD, year, month, day, weekday (0 = Sunday).
"""
import sys
from datetime import date

MJD_EPOCH = date(1858, 11, 17)

with open(sys.argv[1], "w", encoding="ascii") as output:
    for ordinal in range(date(2000, 1, 1).toordinal(), date(2100, 1, 1).toordinal()):
        day = date.fromordinal(ordinal)
        mjd = (day - MJD_EPOCH).days
        print(mjd, day.year, day.month, day.day, day.isoweekday() % 7, file=output)
