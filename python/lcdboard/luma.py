# SPDX-License-Identifier: MIT
"""A luma.core device on the display board."""
